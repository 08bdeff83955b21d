/*
 * Builds the daemon's command line, starts it as a child process and turns the ports it reports
 * into the base URLs that tests call. Each service is asked for on port 0, so the system picks the
 * port and the URLs can be written only after the startup report is read.
 */
#include "LocalDaemon.h"

#include "DaemonStartup.h"

namespace pinpost::testsupport {

std::unique_ptr<LocalDaemon> LocalDaemon::Start(const std::string& program,
                                                const std::string& database,
                                                const std::string& hostsFile,
                                                const std::vector<std::string>& moreOptions) {
    std::vector<std::string> argv{program,       "--name",    "127.0.0.1:0", "--location",
                                  "127.0.0.2:0", "--reverse", "127.0.0.3:0", "--db",
                                  database,      "--hosts",   hostsFile,     "--no-resolver"};
    argv.insert(argv.end(), moreOptions.begin(), moreOptions.end());
    auto process = std::make_unique<ChildProcess>(argv);

    const DaemonStartup startup = ReadDaemonStartup(*process);
    // All three ports must be known, as each goes into a URL; returning here also destroys the
    // ChildProcess.
    if (!startup.ready || !startup.namePort || !startup.locationPort || !startup.reversePort)
        return nullptr;
    lookup::ServiceUrls services;
    services.nameToAddress = "http://127.0.0.1:" + std::to_string(startup.namePort);
    services.location = "http://127.0.0.2:" + std::to_string(startup.locationPort);
    services.reverseIp = "http://127.0.0.3:" + std::to_string(startup.reversePort);
    return std::unique_ptr<LocalDaemon>(new LocalDaemon(std::move(process), std::move(services)));
}

} // namespace pinpost::testsupport
