#pragma once

#include "ChildProcess.h"
#include "ServiceUrls.h"

#include <string>
#include <vector>

namespace pinpost::testsupport {

// What pinpostd says as it starts: where it listens, then "ready".
struct DaemonStartup {
    bool ready = false;
    std::vector<std::string> lines; // every line up to "ready"
    lookup::ServiceUrls services;   // each service's base as it said it
    int namePort = 0;
    int locationPort = 0;
    int reversePort = 0;
};

// Reads pinpostd's start-up lines until "ready", its end, or 15 seconds.
DaemonStartup ReadDaemonStartup(ChildProcess& daemon);

} // namespace pinpost::testsupport
