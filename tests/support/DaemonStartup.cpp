/*
 * Reads a daemon's output line by line and picks the three service addresses and ports out of it
 * until the ready line comes. A read that times out is repeated while the daemon runs; once it has
 * ended, the loop stops with ready still false.
 */
#include "DaemonStartup.h"

#include <string>
#include <tuple>

namespace pinpost::testsupport {

using namespace std::chrono_literals;

DaemonStartup ReadDaemonStartup(ChildProcess& daemon) {
    DaemonStartup startup;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (!startup.ready && std::chrono::steady_clock::now() < deadline) {
        const auto line = daemon.ReadLine(1s);
        if (!line) {
            if (!daemon.Running())
                break;
            continue;
        }
        startup.lines.push_back(*line);
        for (auto [service, base, port] :
             {std::tuple{"name-to-address", &startup.services.nameToAddress, &startup.namePort},
              std::tuple{"location", &startup.services.location, &startup.locationPort},
              std::tuple{"reverse-IP", &startup.services.reverseIp, &startup.reversePort}}) {
            // In a line ending in ":8080" the last colon, not the scheme's, marks the port.
            const std::string said = "pinpostd: " + std::string(service) + " ";
            if (line->starts_with(said + "http://")) {
                *base = line->substr(said.size());
                *port = std::stoi(line->substr(line->rfind(':') + 1));
            }
        }
        startup.ready = *line == "pinpostd: ready";
    }
    return startup;
}

} // namespace pinpost::testsupport
