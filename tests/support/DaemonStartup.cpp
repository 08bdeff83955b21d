#include "DaemonStartup.h"

#include <string>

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
        for (auto [service, port] : {std::pair{"name-to-address", &startup.namePort},
                                     std::pair{"location", &startup.locationPort},
                                     std::pair{"reverse-IP", &startup.reversePort}})
            if (line->starts_with("pinpostd: " + std::string(service) + " http://"))
                *port = std::stoi(line->substr(line->rfind(':') + 1));
        startup.ready = *line == "pinpostd: ready";
    }
    return startup;
}

} // namespace pinpost::testsupport
