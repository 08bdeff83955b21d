#pragma once

#include "ChildProcess.h"

#include <string>
#include <vector>

namespace pinpost::testsupport {

// What pinpostd says as it starts: the ports it listens on, then "ready".
struct DaemonStartup {
    bool ready = false;
    std::vector<std::string> lines; // every line up to "ready"
    int namePort = 0;
    int locationPort = 0;
    int reversePort = 0;
};

// Reads pinpostd's start-up lines until "ready", its end, or 15 seconds.
DaemonStartup ReadDaemonStartup(ChildProcess& daemon);

} // namespace pinpost::testsupport
