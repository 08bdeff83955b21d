#pragma once

#include "Sighting.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pinpost::harvest {

struct HarvestSettings {
    // The servers to ask, as c-ares reads them: "HOST[:PORT],..." (an IPv6 address in
    // brackets); empty: those of /etc/resolv.conf.
    std::string servers;
    double namesPerSecond = 50; // started at most this many a second; 0: no limit
    // Names being resolved at once. 96 names are at most 192 queries outstanding, which a server's
    // socket with Linux's default receive buffer always has room for.
    unsigned mostInFlight = 96;
    unsigned tries = 3;                      // each query's, the first included
    std::chrono::milliseconds timeout{2000}; // the first try's; c-ares doubles it each round
};

struct HarvestCounts {
    std::uint64_t names = 0;         // names finished
    std::uint64_t withAddresses = 0; // answered with an A or AAAA record
    std::uint64_t without = 0;       // answered, with no address (NXDOMAIN, NODATA, refused)
    std::uint64_t unanswered = 0;    // a query of theirs went unanswered after every try
    std::uint64_t sightings = 0;

    bool operator==(const HarvestCounts&) const = default;
};

// Gives the next name to resolve (a folded host name); false once there is none. Called only
// when a name may start, so a list is read as it is resolved. Before it waits for more of a list
// it calls Harvester::SendStarted, or the names started before would wait with it.
using NextName = std::function<bool(std::string& name)>;
// Hands on the sightings found so far (and empties the vector); called on the harvest's thread.
using RecordSightings = std::function<void(std::vector<store::Sighting>&)>;
// Told the counts as the harvest goes, a few times a second at most.
using HarvestProgress = std::function<void(const HarvestCounts&)>;

// Resolves host names through a DNS resolver with c-ares: an A and an AAAA query for each name,
// many names in flight, started no faster than the rate allows, each query tried again when
// unanswered. Every A and AAAA record answering a name (directly or through its CNAME chain) is
// a sighting, seen when the answer came, of the name asked and of the canonical name.
class Harvester {
public:
    // Throws pinpost::Exception when c-ares cannot start or the servers cannot be read.
    explicit Harvester(HarvestSettings settings);
    ~Harvester();
    Harvester(const Harvester&) = delete;
    Harvester& operator=(const Harvester&) = delete;

    // Resolves every name `next` gives, returning once each is answered or given up.
    HarvestCounts Run(const NextName& next, const RecordSightings& record,
                      const HarvestProgress& progress);
    // Sends the queries started and not yet sent. Run sends them together before it waits for
    // answers; `next` calls this before it may wait itself (for a list read from a pipe).
    void SendStarted();

private:
    struct Channel;
    HarvestSettings m_settings;
    std::unique_ptr<Channel> m_channel;
};

} // namespace pinpost::harvest
