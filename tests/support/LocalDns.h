#pragma once

#include "ChildProcess.h"

#include <memory>
#include <string>
#include <vector>

namespace pinpost::testsupport {

// Real DNS servers for a test, each on a temporary folder and a free port of 127.0.0.1 (UDP
// and TCP), run as "nobody" under root, waited for until they answer, stopped and removed when
// destroyed. Debian's nsd and unbound packages; `dig` (bind9-dnsutils) checks readiness.

// NSD, authoritative for one zone given as zone file text.
class LocalNsd {
public:
    // Null when it could not be started; `whyNot` then says why. By default on a free port of
    // 127.0.0.1; a benchmark beside a tool that asks port 53 only gives another address and 53.
    static std::unique_ptr<LocalNsd> Start(const std::string& zone, const std::string& zoneText,
                                           std::string& whyNot,
                                           const std::string& address = "127.0.0.1",
                                           unsigned fixedPort = 0);
    ~LocalNsd();
    unsigned Port() const { return m_port; }
    // Stops the server and its children (SIGSTOP) where they stand: queries go unanswered
    // until it is destroyed.
    void Freeze();

private:
    LocalNsd() = default;
    std::string m_dir;
    unsigned m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
    std::vector<pid_t> m_frozen;
};

// Unbound, a recursive resolver forwarding `zone` to 127.0.0.1 at `forwardPort`, sending dnstap
// (client, resolver and forwarder responses) to 127.0.0.1 at `dnstapPort` over TCP.
class LocalUnbound {
public:
    static std::unique_ptr<LocalUnbound> Start(const std::string& zone, unsigned forwardPort,
                                               unsigned dnstapPort, std::string& whyNot);
    ~LocalUnbound();
    unsigned Port() const { return m_port; }
    // What it wrote in its log, for a failure message.
    std::string Log() const;

private:
    LocalUnbound() = default;
    std::string m_dir;
    unsigned m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
};

// `dig +short` of `name` and `type` at 127.0.0.1:`port`, one try of a second; its output.
std::string Dig(unsigned port, const std::string& name, const std::string& type);

} // namespace pinpost::testsupport
