#include "LocalDaemon.h"

namespace pinpost::testsupport {

using namespace std::chrono_literals;

std::unique_ptr<LocalDaemon> LocalDaemon::Start(const std::string& program,
                                                const std::string& database,
                                                const std::string& hostsFile,
                                                const std::vector<std::string>& moreOptions) {
    std::vector<std::string> argv{program,       "--name",    "127.0.0.1:0", "--location",
                                  "127.0.0.2:0", "--reverse", "127.0.0.3:0", "--db",
                                  database,      "--hosts",   hostsFile,     "--no-resolver"};
    argv.insert(argv.end(), moreOptions.begin(), moreOptions.end());
    auto process = std::make_unique<ChildProcess>(argv);

    // It names each service's address as it starts ("pinpostd: location http://127.0.0.2:N"),
    // then says "pinpostd: ready".
    ServiceUrls services;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto line = process->ReadLine(1s);
        if (!line) {
            if (!process->Running())
                return nullptr;
            continue;
        }
        for (auto [service, base] : {std::pair{"name-to-address", &services.nameToAddress},
                                     std::pair{"location", &services.location},
                                     std::pair{"reverse-IP", &services.reverseIp}}) {
            const std::string prefix = "pinpostd: " + std::string(service) + " ";
            if (line->starts_with(prefix + "http://"))
                *base = line->substr(prefix.size());
        }
        if (*line == "pinpostd: ready") {
            if (services.nameToAddress.empty() || services.location.empty() ||
                services.reverseIp.empty())
                return nullptr;
            return std::unique_ptr<LocalDaemon>(
                new LocalDaemon(std::move(process), std::move(services)));
        }
    }
    return nullptr;
}

} // namespace pinpost::testsupport
