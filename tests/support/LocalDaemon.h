#pragma once

#include "ChildProcess.h"
#include "DaemonStartup.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pinpost::testsupport {

// The options a LocalDaemon is started with. By default its three services listen on free ports
// of 127.0.0.1, .2 and .3 and it has no resolver, so that no packet leaves the machine. An
// option left empty is left out, and the program's own default holds (for the three addresses:
// those the build was configured with).
struct DaemonSetup {
    std::string name = "127.0.0.1:0";       // --name
    std::string location = "127.0.0.2:0";   // --location
    std::string reverse = "127.0.0.3:0";    // --reverse
    std::string database{};                 // --db
    std::string database6{};                // --db6
    std::string hostsFile{};                // --hosts
    std::string store{};                    // --store
    bool resolver = false;                  // false: --no-resolver
    std::vector<std::string> moreOptions{}; // after all the others
};

// A pinpostd run for a test. The destructor ends it.
class LocalDaemon {
public:
    // Starts `program` and waits (bounded) until it says it is ready and where it listens;
    // nothing when it did not.
    static std::unique_ptr<LocalDaemon> Start(const std::string& program, const DaemonSetup& setup);
    // The usual run: the city database and hosts file given, no resolver, so that its answers
    // depend on nothing of this machine.
    static std::unique_ptr<LocalDaemon> Start(const std::string& program,
                                              const std::string& database,
                                              const std::string& hostsFile,
                                              const std::vector<std::string>& moreOptions = {});

    // Starts `program` with a setup it is to refuse, and gives its exit status and standard
    // output. The status is -1 when it started after all (it is then stopped) or did not end.
    static ProgramResult StartRefused(const std::string& program, const DaemonSetup& setup);

    // The service bases it answers on, as the program's options and build settings spell them.
    const lookup::ServiceUrls& Services() const { return m_startup.services; }
    // What it said as it started, and the ports it said it listens on.
    const DaemonStartup& Startup() const { return m_startup; }
    bool Running() { return m_process->Running(); }
    pid_t Pid() const { return m_process->Pid(); }
    // Sends `signal` and gives its exit status once it has ended (at most 15 seconds).
    std::optional<int> Stop(int signal);

private:
    LocalDaemon(std::unique_ptr<ChildProcess> process, DaemonStartup startup)
        : m_process(std::move(process)), m_startup(std::move(startup)) {}

    std::unique_ptr<ChildProcess> m_process;
    DaemonStartup m_startup;
};

} // namespace pinpost::testsupport
