#pragma once

#include "ServiceHost.h"

#include <chrono>
#include <string>
#include <vector>

namespace pinpost::daemon {

// pinpostd's command line.
struct DaemonOptions {
    http::Endpoint nameToAddress;
    http::Endpoint location;
    http::Endpoint reverseIp;
    std::string geoDatabasePath;  // IPv4; empty: no database, every IPv4 address is unknown
    std::string geo6DatabasePath; // IPv6; empty: no database, every IPv6 address is unknown
    std::string hostsPath = "/etc/hosts";
    std::string countriesPath = "/usr/share/iso-codes/json/iso_3166-1.json";
    std::chrono::milliseconds resolveTimeout{3000};
    bool useResolver = true;   // false: names and addresses from the hosts file alone
    std::string storeLocation; // empty: no passive-DNS store
    bool learn = true;         // record the name service's answers in the store
    bool allowNonLoopback = false;
    // Names besides "localhost" and the listening addresses that requests may give as "Host".
    std::vector<std::string> serverNames;
    bool help = false;
};

// The listening addresses the client program was built to ask (its service URLs' hosts and
// ports), so that both agree without options.
DaemonOptions DefaultDaemonOptions();

// Reads the arguments after the program name. Throws pinpost::Exception with the reason for an
// unknown option, a missing or malformed value, or a listening address outside 127.0.0.0/8 and
// ::1 without --allow-non-loopback.
DaemonOptions ParseDaemonOptions(const std::vector<std::string>& args);

std::string DaemonUsage();

} // namespace pinpost::daemon
