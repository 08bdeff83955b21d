#pragma once

#include "PairRecord.h"
#include "Sighting.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace pinpost::store {

// What a batch says about one (address, name) pair.
using PairTally = PairRecord;

// A name as the store lists it.
struct SeenName {
    std::string name;
    UnixSeconds firstSeen = 0;
    UnixSeconds lastSeen = 0;
    std::int64_t times = 0;

    bool operator==(const SeenName&) const = default;
};

enum class RecordType { Any, A, Aaaa };

// A question to the store, as passive-DNS clients ask it.
struct PairQuery {
    enum class By {
        Address,     // the names seen at `value`, a canonical address
        Name,        // the addresses seen for `value`, a folded name
        UnderDomain, // every pair of a name under the folded domain `value` (not the domain)
    };
    By by = By::Address;
    std::string value;
    RecordType type = RecordType::Any;
    std::size_t limit = 1000;
    std::size_t offset = 0; // pairs passed over before the first given: the way to page on
};

// Takes a query's records as the store reads them, one at a time: a listing of a thousand is
// written out without a thousand records held at once, each with its own strings.
class PairSink {
public:
    virtual ~PairSink() = default;
    // How many records follow, when the engine knows it before the first (it may not).
    virtual void Expect(std::size_t records) { (void)records; }
    // `record` is the engine's own, reused for the next: it is valid during the call alone.
    virtual void Take(const PairRecord& record) = 0;
};

// A database behind the passive-DNS store. Its one table is keyed by (address, name) with the
// pair's sightings (first, last, count) and its imports without a time (zone first and last),
// an index on (address, last-seen descending, name), so that listing an address is one range
// scan, and one on the name written backwards (name_reversed, last-seen descending, address,
// holding the other columns too), so that a name and every name under a domain are range scans
// of that index alone. Every call may come from any thread.
class StoreEngine {
public:
    virtual ~StoreEngine() = default;

    // In one transaction: a new pair is added as it stands; a known one is combined as Combine
    // says. The batch holds each pair once.
    virtual void Merge(std::span<const PairTally> batch) = 0;

    // The names seen at `address`, most recently seen first (ties by name), at most `limit`:
    // from the index alone; SeenAt adds each name's tally from the table.
    virtual std::vector<std::string> NamesAt(const std::string& address, std::size_t limit) = 0;
    virtual std::vector<SeenName> SeenAt(const std::string& address, std::size_t limit) = 0;
    virtual std::uint64_t CountAt(const std::string& address) = 0;
    virtual std::uint64_t CountPairs() = 0;

    // The pairs a query asks for. By address and by name: most recently known first (ties by
    // name or address); under a domain: in the order of the names written backwards (so a
    // subdomain's names come together), then most recently known first.
    virtual void Query(const PairQuery& query, PairSink& sink) = 0;
    std::vector<PairRecord> Query(const PairQuery& query);
    // The database's plan for the query, as its EXPLAIN gives it: the proof that an index
    // serves it.
    virtual std::string PlanOf(const PairQuery& query) = 0;
    // Every pair last known at or after `since`, ordered by address and name, one at a time
    // (memory stays bounded whatever the store's size).
    virtual void Export(UnixSeconds since, const std::function<void(const PairRecord&)>& each) = 0;
    // Every name of a pair last known at or after `since` (as Export counts it), each once, in
    // no set order, one at a time.
    virtual void NamesSince(UnixSeconds since,
                            const std::function<void(const std::string&)>& each) = 0;

    // A large import into an empty store goes faster when the two indexes beside the table are
    // built once at its end, by sorting, than when kept up row by row at random places, which
    // rewrites most of their pages in every batch. DeferIndexes drops them if the store holds no
    // pair, and says whether it did; BuildIndexes makes any that are missing (and brings the
    // database's statistics up to date where it keeps them). Opening a store
    // makes them too, so an import cut short leaves a store that its next opening completes.
    virtual bool DeferIndexes() = 0;
    virtual void BuildIndexes() = 0;
};

// A name written backwards, byte by byte ("www.example.com" is "moc.elpmaxe.www"), so that the
// names under a domain share a prefix and are one range of an index.
std::string ReversedName(std::string_view name);

} // namespace pinpost::store
