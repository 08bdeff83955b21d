#pragma once

#include "DnstapAddress.h"
#include "Harvester.h"
#include "ServiceHost.h"
#include "UnixSeconds.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace pinpost::daemon {

// pinpostd's options for serving.
struct DaemonOptions {
    http::Endpoint nameToAddress;
    http::Endpoint location;
    http::Endpoint reverseIp;
    std::string geoDatabasePath;  // IPv4; empty: no database, every IPv4 address is unknown
    std::string geo6DatabasePath; // IPv6; empty: no database, every IPv6 address is unknown
    std::string asnPath;          // IPv4 AS table (asn-ipv4.csv); empty: no AS facts for IPv4
    std::string asn6Path;         // IPv6 AS table (asn-ipv6.csv); empty: no AS facts for IPv6
    std::string hostsPath = "/etc/hosts";
    std::string countriesPath = "/usr/share/iso-codes/json/iso_3166-1.json";
    std::chrono::milliseconds resolveTimeout{3000};
    bool useResolver = true; // false: names and addresses from the hosts file alone
    // Name servers to ask in place of the system resolver ("--resolver"); empty: the system's.
    std::vector<http::Endpoint> nameServers;
    std::string storeLocation;                   // empty: no passive-DNS store
    bool learn = true;                           // record the name service's answers in the store
    std::optional<dnstap::DnstapAddress> dnstap; // where resolvers' dnstap streams come in
    bool allowNonLoopback = false;
    bool ownUserOnly = false; // answer only processes of the user pinpostd runs as
    // Names besides "localhost" and the listening addresses that requests may give as "Host".
    std::vector<std::string> serverNames;
};

// `pinpostd import`: data sets into the store.
struct ImportOptions {
    std::string storeLocation;
    std::vector<std::string> files; // "-": standard input
    bool follow = false;            // read one growing log as tail -F does, until interrupted
};

// `pinpostd export`: the store as COF lines on standard output.
struct ExportOptions {
    std::string storeLocation;
    UnixSeconds since = 0;
};

// `pinpostd harvest`: lists of names resolved into the store.
struct HarvestOptions {
    std::string storeLocation;
    std::vector<std::string> files;     // "-": standard input
    harvest::HarvestSettings resolving; // the resolver's defaults, unless the options say
    std::optional<UnixSeconds> since;   // names known since then are not asked again
};

// What the command line asks for: serving, an import, an export or a harvest.
struct DaemonCommandLine {
    enum class Command { Serve, Import, Export, Harvest };
    Command command = Command::Serve;
    DaemonOptions serve;
    ImportOptions import;
    ExportOptions exportTo;
    HarvestOptions harvest;
};

struct ParsedDaemonCommandLine {
    std::optional<DaemonCommandLine> commandLine; // none: exit with `status`
    int status = 0;
};

// The listening addresses the client program was built to ask (its service URLs' hosts and
// ports), so that both agree without options.
DaemonOptions DefaultDaemonOptions();

// Reads pinpostd's command line (argv[0] the program). --help and --version are written to
// `out` and give no command and status 0; bad usage (an unknown option, a missing or malformed
// value, a listening address outside 127.0.0.0/8 and ::1 without --allow-non-loopback) is told
// on `err` and gives status 2.
ParsedDaemonCommandLine ParseDaemonCommandLine(int argc, const char* const* argv, std::ostream& out,
                                               std::ostream& err);

// The serving options in `args` (those after the program name). Throws pinpost::Exception
// with the reason when they are bad usage or ask for anything but serving.
DaemonOptions ParseDaemonOptions(const std::vector<std::string>& args);

// A time for --since: seconds since the epoch, or a UTC date "YYYY-MM-DD" with an optional time
// "THH:MM:SS" and "Z". Nothing for anything else.
std::optional<UnixSeconds> ParseSinceTime(const std::string& text);

} // namespace pinpost::daemon
