#pragma once

#include "ChildProcess.h"

#include <memory>
#include <string>

namespace pinpost::e2e {

// A private Xvfb for one test. The server picks a display number nobody uses (-displayfd), so
// it never takes a user's display nor another test's. The destructor ends it.
class XServer {
public:
    // Starts Xvfb, retrying when it does not come up or does not take connections, and makes it
    // this process's DISPLAY so that the programs the test starts draw there. Nothing when no
    // attempt succeeded within the bounded waits.
    static std::unique_ptr<XServer> Start();

    // ":N"
    const std::string& Display() const { return m_display; }

private:
    XServer(std::unique_ptr<testsupport::ChildProcess> process, std::string display)
        : m_process(std::move(process)), m_display(std::move(display)) {}

    std::unique_ptr<testsupport::ChildProcess> m_process;
    std::string m_display;
};

} // namespace pinpost::e2e
