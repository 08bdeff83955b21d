#pragma once

#include "ChildProcess.h"

#include <memory>

namespace pinpost::e2e {

// A D-Bus session bus of a test's own, made this process's DBUS_SESSION_BUS_ADDRESS, with Qt's
// accessibility switched on for the programs the test starts. The AT-SPI bus is started on it
// when a program or a reader first asks for it, and ends with it. The destructor ends the bus
// and restores nothing else.
class SessionBus {
public:
    // Nothing when dbus-daemon did not start or gave no address.
    static std::unique_ptr<SessionBus> Start();
    ~SessionBus();

private:
    explicit SessionBus(std::unique_ptr<testsupport::ChildProcess> daemon)
        : m_daemon(std::move(daemon)) {}

    std::unique_ptr<testsupport::ChildProcess> m_daemon;
};

} // namespace pinpost::e2e
