#pragma once

#include "AsnTable.h"
#include "BackgroundRecorder.h"
#include "CountryNames.h"
#include "FailureReport.h"
#include "GeoDatabase.h"
#include "HostsCache.h"
#include "LearningGate.h"
#include "Pages.h"
#include "PassiveDnsStore.h"
#include "Resolver.h"
#include "ResolverQuota.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pinpost::answers {

// The names a reverse-IP page lists, and whether more are known than it lists. How many more
// is not counted: at an address with a million names a count costs a hundred times the listing.
struct HostNames {
    std::vector<std::string> names;
    bool more = false;
};

// The answers behind the three pages, from this machine's data: its hosts file, its resolver
// optional geolocation databases, one for IPv4 and one for IPv6, and an optional passive-DNS
// store. Safe to use from many threads at once. An address is a strict dotted quad or IPv6 in
// any text form (store::IpAddress); the answers give and compare it in its canonical form.
class LookupBackend {
public:
    static constexpr std::size_t kMostNamesListed = 1000;
    // Resolver calls waiting at once, per client and in all, for each of the two services that
    // make them. A call holds a worker while it waits (up to the resolver's time-out), so these
    // leave a share of the 16 workers to other clients and to answers that need no resolver.
    static constexpr std::size_t kResolverCallsPerClient = 2;
    static constexpr std::size_t kResolverCallsInAll = 8;

    // `geo` (IPv4) and `geo6` (IPv6) may be null: every address of that family is then unknown
    // to the location service. `store` may be null; with one and `learn`, every name the hosts
    // file or the resolver answers for is recorded in it, in the background, so that no answer
    // waits for the store, within the bounds of LearningGate. A store that fails to list or to
    // record goes to `report`; the answers go on without it.
    LookupBackend(std::shared_ptr<const GeoDatabase> geo, std::shared_ptr<const GeoDatabase> geo6,
                  CountryNames countries, std::string hostsPath, Resolver resolver,
                  std::shared_ptr<store::PassiveDnsStore> store = nullptr, bool learn = true,
                  ReportFailure report = nullptr);

    // An address in its canonical form; otherwise the hosts file, then the resolver, each
    // giving the name's IPv4 address when it has one, else its IPv6 address. Blanks around
    // the target are ignored. Nothing when neither knows an address for it, or when the
    // resolver is not asked because `client` (its address group) or all clients already have
    // as many calls waiting as they may.
    std::optional<std::string> AddressOf(std::string_view target,
                                         std::string_view client = {}) const;

    // City, country name and state of an address, and the AS it is announced from; empty facts
    // for anything the database of its family (or the AS table) does not know, for a value that
    // is not an address, or without that database (or table).
    LocationFacts LocationOf(std::string_view address) const;

    // The reverse DNS name of an address, then the names the hosts file gives it, then those
    // the store has seen at it, most recently seen first; each once (compared without regard to
    // case), at most kMostNamesListed. Empty for a value that is not an address.
    // The reverse name is asked for within the same bounds as AddressOf's resolver calls.
    HostNames HostNamesOf(std::string_view address, std::string_view client = {}) const;

    // What learning refused so far.
    LearningRefusals LearningRefused() const { return m_gate.Refused(); }

    // Whether there is a passive-DNS store to query.
    bool HasStore() const { return m_store != nullptr; }

    // Hands `sink` the passive-DNS records a client asks for with `value` (an address, a name or
    // "*.domain", as PassiveDnsStore::MakeQuery reads it): none for a value that asks nothing.
    // False when the store fails (told to `report`): what the sink took is then not the answer.
    bool PassiveDnsRecords(std::string_view value, store::RecordType type, std::size_t limit,
                           std::size_t offset, store::PairSink& sink) const;

    // Puts new city databases in place (SIGHUP, after scripts/fetch-geodb.sh --update): answers
    // under way finish with the ones they began with, which close when the last is done.
    void ReplaceGeoDatabases(std::shared_ptr<const GeoDatabase> geo,
                             std::shared_ptr<const GeoDatabase> geo6);

    // Puts a new AS table in place (at start, and on SIGHUP); null: no AS facts. Answers under way
    // finish with the one they began with.
    void ReplaceAsnTable(std::shared_ptr<const AsnTable> asn);

    // Returns once every name learnt so far is written to the store.
    void FlushLearning() const;

private:
    void Learn(std::string_view name, const std::string& address) const;

    mutable std::mutex m_geoMutex; // guards the three pointers, not what they point to
    std::shared_ptr<const GeoDatabase> m_geo;
    std::shared_ptr<const GeoDatabase> m_geo6;
    std::shared_ptr<const AsnTable> m_asn;
    CountryNames m_countries;
    HostsCache m_hosts;
    Resolver m_resolver;
    std::shared_ptr<store::PassiveDnsStore> m_store;
    mutable LearningGate m_gate;
    mutable ResolverQuota m_forwardQuota{kResolverCallsPerClient, kResolverCallsInAll};
    mutable ResolverQuota m_reverseQuota{kResolverCallsPerClient, kResolverCallsInAll};
    ReportFailure m_report;
    std::unique_ptr<store::BackgroundRecorder> m_learning; // null when not learning
};

} // namespace pinpost::answers
