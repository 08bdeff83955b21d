/*
 * Stands between callers and a storage engine, PostgreSQL or SQLite, chosen once from the
 * location's prefix. Writes are folded and tallied here, one record a pair, before the engine's
 * Merge; lookups have their address or name brought to the same canonical form first, so that they
 * match what was stored. Input that does not parse, or a limit of zero, is answered here without
 * asking the engine. The remaining calls go straight through to it.
 */
#include "PassiveDnsStore.h"

#include "AsciiText.h"
#include "Exception.h"
#include "IpAddress.h"
#include "PostgresEngine.h"
#include "SqliteEngine.h"

#include <algorithm>
#include <numeric>

namespace pinpost::store {

namespace {

bool IsPostgresUri(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

// One record a pair, however often the batch holds it, in the order of address and name: the
// order of the table, so that a batch's writes to it land near one another.
std::vector<PairTally> TallyPairs(std::vector<Sighting>& batch, std::vector<PairRecord>& records) {
    // The records passed in stay at the front and the batch's sightings are added behind them, so
    // both kinds are tallied together.
    records.reserve(records.size() + batch.size());
    for (Sighting& seen : batch)
        records.push_back(RecordOf(std::move(seen)));
    batch.clear();
    // The records' places are sorted rather than the records, a hundred bytes and more each.
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Compares the addresses once for both tests; names decide only between equal addresses. The
    // records must stay unmoved until the sort is done, since it reads them through their indexes.
    std::sort(order.begin(), order.end(), [&records](std::size_t a, std::size_t b) {
        const int byAddress = records[a].address.compare(records[b].address);
        return byAddress != 0 ? byAddress < 0 : records[a].name < records[b].name;
    });
    std::vector<PairTally> tallies;
    tallies.reserve(records.size());
    for (const std::size_t at : order) {
        PairRecord& record = records[at];
        // Sorting puts equal pairs side by side, so looking at the last tally is enough. Records
        // X, Y, X are visited as 0, 2, 1 (or 2, 0, 1) when X sorts first: the second X is combined
        // into the first, and two tallies come out.
        if (!tallies.empty() && tallies.back().address == record.address &&
            tallies.back().name == record.name) {
            Combine(tallies.back(), record);
            continue;
        }
        tallies.push_back(std::move(record));
    }
    records.clear();
    return tallies;
}

} // namespace

std::unique_ptr<PassiveDnsStore> PassiveDnsStore::Open(const std::string& location) {
    if (IsPostgresUri(location)) {
        auto engine = std::make_unique<PostgresEngine>(location);
        // This engine supplies its own description, while a SQLite store is described by its
        // location.
        std::string description = engine->Description();
        return std::make_unique<PassiveDnsStore>(std::move(engine), std::move(description));
    }
    return std::make_unique<PassiveDnsStore>(std::make_unique<SqliteEngine>(location), location);
}

PassiveDnsStore::PassiveDnsStore(std::unique_ptr<StoreEngine> engine, std::string description)
    : m_engine(std::move(engine)), m_description(std::move(description)) {}

// Writes a single sighting at once, as a batch of one that needs no sorting. False means that the
// name or address did not fold, and nothing was written; a failing write is not reported this way.
bool PassiveDnsStore::Record(std::string_view name, std::string_view address, UnixSeconds seenAt) {
    auto seen = MakeSighting(name, address, seenAt);
    if (!seen)
        return false;
    const PairTally pair = RecordOf(std::move(*seen));
    m_engine->Merge(std::span(&pair, 1));
    return true;
}

void PassiveDnsStore::Import(std::vector<Sighting>& batch) {
    std::vector<PairRecord> none;
    Import(batch, none);
}

void PassiveDnsStore::Import(std::vector<Sighting>& batch, std::vector<PairRecord>& records) {
    if (batch.empty() && records.empty())
        return;
    // Both vectors are emptied here, before the engine writes, so a caller cannot retry from them
    // when Merge throws.
    const std::vector<PairTally> tallies = TallyPairs(batch, records);
    m_engine->Merge(tallies);
}

std::optional<PairQuery> PassiveDnsStore::MakeQuery(std::string_view value, RecordType type,
                                                    std::size_t limit, std::size_t offset) {
    PairQuery query;
    query.type = type;
    query.limit = limit;
    query.offset = offset;
    if (const auto address = IpAddress::Parse(value)) {
        if ((type == RecordType::A && !address->IsV4()) ||
            (type == RecordType::Aaaa && address->IsV4()))
            return std::nullopt;
        query.by = PairQuery::By::Address;
        // The parsed address is written out again, so that different spellings of one IPv6 address
        // ask for the same text.
        query.value = address->ToString();
        return query;
    }
    query.by = PairQuery::By::Name;
    if (value.starts_with("*.")) {
        query.by = PairQuery::By::UnderDomain;
        // Drops the two characters "*.", leaving the bare domain to be folded like any other name.
        value.remove_prefix(2);
    }
    // A name is refused with blanks around it, since a URL path never carries them.
    auto name = value == ascii::TrimSpace(value) ? FoldHostName(value) : std::nullopt;
    if (!name)
        return std::nullopt;
    query.value = std::move(*name);
    return query;
}

std::vector<PairRecord> PassiveDnsStore::Query(const PairQuery& query) const {
    // A limit of zero means no records, not all of them; the overload with a sink then calls
    // nothing on the sink, not even Expect.
    if (query.limit == 0)
        return {};
    return m_engine->Query(query);
}

void PassiveDnsStore::Query(const PairQuery& query, PairSink& sink) const {
    if (query.limit != 0)
        m_engine->Query(query, sink);
}

void PassiveDnsStore::FillWithIndexesDeferred(const std::function<void()>& fill) {
    // Remembers whether this call put the indexes off; when it did not, they are left alone on
    // both ways out.
    const bool deferred = DeferIndexes();
    try {
        fill();
    } catch (...) {
        // Should the indexes fail to build here, the store's next opening builds them; the
        // filling's own failure is the one to tell.
        if (deferred) {
            try {
                BuildIndexes();
            } catch (const Exception&) {
            }
        }
        // The inner handler has ended by now, so this rethrows what fill threw, even when building
        // the indexes failed too.
        throw;
    }
    if (deferred)
        BuildIndexes();
}

std::string PassiveDnsStore::PlanOf(const PairQuery& query) const {
    return m_engine->PlanOf(query);
}

void PassiveDnsStore::Export(UnixSeconds since,
                             const std::function<void(const PairRecord&)>& each) const {
    m_engine->Export(since, each);
}

void PassiveDnsStore::NamesSince(UnixSeconds since,
                                 const std::function<void(const std::string&)>& each) const {
    m_engine->NamesSince(since, each);
}

std::vector<std::string> PassiveDnsStore::NamesAt(std::string_view address,
                                                  std::size_t limit) const {
    // A text that is no address gives an empty list, just as an address without names does;
    // callers cannot tell the two apart.
    const auto canonical = CanonicalAddress(address);
    if (!canonical || limit == 0)
        return {};
    return m_engine->NamesAt(*canonical, limit);
}

std::vector<SeenName> PassiveDnsStore::SeenAt(std::string_view address, std::size_t limit) const {
    const auto canonical = CanonicalAddress(address);
    if (!canonical || limit == 0)
        return {};
    return m_engine->SeenAt(*canonical, limit);
}

std::uint64_t PassiveDnsStore::CountAt(std::string_view address) const {
    const auto canonical = CanonicalAddress(address);
    // Zero stands both for an address with no pairs and for a text that is no address.
    return canonical ? m_engine->CountAt(*canonical) : 0;
}

std::uint64_t PassiveDnsStore::CountPairs() const {
    return m_engine->CountPairs();
}

} // namespace pinpost::store
