#include "PassiveDnsStore.h"

#include "PostgresEngine.h"
#include "SqliteEngine.h"

#include <algorithm>
#include <tuple>

namespace pinpost::store {

namespace {

bool IsPostgresUri(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

// One tally a pair, however often the batch holds it.
std::vector<PairTally> TallyPairs(std::vector<Sighting>& batch) {
    std::sort(batch.begin(), batch.end(), [](const Sighting& a, const Sighting& b) {
        return std::tie(a.address, a.name) < std::tie(b.address, b.name);
    });
    std::vector<PairTally> tallies;
    for (Sighting& seen : batch) {
        if (!tallies.empty() && tallies.back().address == seen.address &&
            tallies.back().name == seen.name) {
            PairTally& pair = tallies.back();
            pair.firstSeen = std::min(pair.firstSeen, seen.seenAt);
            pair.lastSeen = std::max(pair.lastSeen, seen.seenAt);
            ++pair.times;
            continue;
        }
        tallies.push_back(
            {std::move(seen.address), std::move(seen.name), seen.seenAt, seen.seenAt, 1});
    }
    return tallies;
}

} // namespace

std::unique_ptr<PassiveDnsStore> PassiveDnsStore::Open(const std::string& location) {
    if (IsPostgresUri(location)) {
        auto engine = std::make_unique<PostgresEngine>(location);
        std::string description = engine->Description();
        return std::make_unique<PassiveDnsStore>(std::move(engine), std::move(description));
    }
    return std::make_unique<PassiveDnsStore>(std::make_unique<SqliteEngine>(location), location);
}

PassiveDnsStore::PassiveDnsStore(std::unique_ptr<StoreEngine> engine, std::string description)
    : m_engine(std::move(engine)), m_description(std::move(description)) {}

bool PassiveDnsStore::Record(std::string_view name, std::string_view address, UnixSeconds seenAt) {
    auto seen = MakeSighting(name, address, seenAt);
    if (!seen)
        return false;
    const PairTally pair{std::move(seen->address), std::move(seen->name), seenAt, seenAt, 1};
    m_engine->Merge(std::span(&pair, 1));
    return true;
}

void PassiveDnsStore::Import(std::vector<Sighting>& batch) {
    if (batch.empty())
        return;
    const std::vector<PairTally> tallies = TallyPairs(batch);
    m_engine->Merge(tallies);
}

std::vector<std::string> PassiveDnsStore::NamesAt(std::string_view address,
                                                  std::size_t limit) const {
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
    return canonical ? m_engine->CountAt(*canonical) : 0;
}

std::uint64_t PassiveDnsStore::CountPairs() const {
    return m_engine->CountPairs();
}

} // namespace pinpost::store
