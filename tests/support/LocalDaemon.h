#pragma once

#include "ChildProcess.h"
#include "ServiceUrls.h"

#include <memory>
#include <string>
#include <vector>

namespace pinpost::testsupport {

// A pinpostd run for a test: its three services on free ports of 127.0.0.1, .2 and .3, with
// the city database and hosts file given and no resolver, so that its answers depend on nothing
// of this machine and no packet leaves it. The destructor ends it.
class LocalDaemon {
public:
    // Starts `program` and waits (bounded) until it says it is ready; nothing when it did not.
    static std::unique_ptr<LocalDaemon> Start(const std::string& program,
                                              const std::string& database,
                                              const std::string& hostsFile,
                                              const std::vector<std::string>& moreOptions = {});

    // The service bases it answers on, as the program's options and build settings spell them.
    const lookup::ServiceUrls& Services() const { return m_services; }
    bool Running() { return m_process->Running(); }
    pid_t Pid() const { return m_process->Pid(); }

private:
    LocalDaemon(std::unique_ptr<ChildProcess> process, lookup::ServiceUrls services)
        : m_process(std::move(process)), m_services(std::move(services)) {}

    std::unique_ptr<ChildProcess> m_process;
    lookup::ServiceUrls m_services;
};

} // namespace pinpost::testsupport
