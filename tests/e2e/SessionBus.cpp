/*
 * Runs dbus-daemon as a child process and points this process's environment at it, for programs
 * started afterwards to inherit.
 */
#include "SessionBus.h"

#include <cstdlib>

namespace pinpost::e2e {

using namespace std::chrono_literals;

std::unique_ptr<SessionBus> SessionBus::Start() {
    // In the foreground the daemon is the child itself, so ending the child ends the bus. Its
    // address arrives on standard output.
    auto daemon = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
        PINPOST_DBUS_DAEMON, "--session", "--nofork", "--print-address=1"});
    const auto address = daemon->ReadLine(15s);
    if (!address || address->empty())
        return nullptr;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    return std::unique_ptr<SessionBus>(new SessionBus(std::move(daemon)));
}

SessionBus::~SessionBus() {
    m_daemon.reset();
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
}

} // namespace pinpost::e2e
