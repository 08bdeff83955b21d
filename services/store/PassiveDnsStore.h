#pragma once

#include "Sighting.h"
#include "StoreEngine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pinpost::store {

// Passive DNS: the host names seen resolving to each address, collected over time from forward
// answers, so that a reverse-IP listing can say which names have been seen at an address. Safe
// to use from many threads and by several processes on one database at once.
class PassiveDnsStore {
public:
    // A PostgreSQL connection URI ("postgresql://..." or "postgres://...") or the path of a
    // SQLite database file, created when missing. Throws pinpost::Exception when it cannot be
    // opened; the message names the store without any password.
    static std::unique_ptr<PassiveDnsStore> Open(const std::string& location);

    PassiveDnsStore(std::unique_ptr<StoreEngine> engine, std::string description);

    // Records one sighting, folded as FoldHostName and CanonicalAddress say; false, and nothing
    // recorded, when either does not fold.
    bool Record(std::string_view name, std::string_view address, UnixSeconds seenAt);

    // Records a batch of folded sightings, and of pair records (a COF import), in one
    // transaction. Reorders and empties both.
    void Import(std::vector<Sighting>& batch);
    void Import(std::vector<Sighting>& batch, std::vector<PairRecord>& records);

    // The names seen at `address` (any text; one that is no address has none), most recently
    // seen first, at most `limit`. SeenAt gives each one's first and last sighting and count too.
    std::vector<std::string> NamesAt(std::string_view address, std::size_t limit) const;
    std::vector<SeenName> SeenAt(std::string_view address, std::size_t limit) const;
    std::uint64_t CountAt(std::string_view address) const;
    // Distinct (address, name) pairs.
    std::uint64_t CountPairs() const;

    // The query a passive-DNS client means by `value`: an address (any text form) asks for the
    // names seen at it, a name for its addresses, "*.domain" for every name under the domain.
    // Nothing for text that is none of these, or an address of the other type than `type`.
    static std::optional<PairQuery> MakeQuery(std::string_view value, RecordType type,
                                              std::size_t limit, std::size_t offset);
    std::vector<PairRecord> Query(const PairQuery& query) const;
    // The same records handed to `sink` one at a time, as the database gives them.
    void Query(const PairQuery& query, PairSink& sink) const;
    std::string PlanOf(const PairQuery& query) const;
    // Every pair last known at or after `since`, in the order of address and name.
    void Export(UnixSeconds since, const std::function<void(const PairRecord&)>& each) const;
    // Every name last known at or after `since`, each once, in no set order: the names a
    // harvest need not ask again.
    void NamesSince(UnixSeconds since, const std::function<void(const std::string&)>& each) const;

    // For a large import: StoreEngine::DeferIndexes and BuildIndexes say what they do.
    bool DeferIndexes() { return m_engine->DeferIndexes(); }
    void BuildIndexes() { m_engine->BuildIndexes(); }
    // Runs `fill`, which writes into the store (an import, a harvest). Into an empty store the
    // indexes are dropped first and built once at the end, also when `fill` throws: what was
    // stored is kept, and served by its indexes.
    void FillWithIndexesDeferred(const std::function<void()>& fill);

    // What the store is, for messages: a file path, or a PostgreSQL database without secrets.
    const std::string& Description() const { return m_description; }

private:
    std::unique_ptr<StoreEngine> m_engine;
    std::string m_description;
};

} // namespace pinpost::store
