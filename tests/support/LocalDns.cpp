/*
 * Runs an authoritative server and a forwarding resolver as child processes, each with a generated
 * configuration in a folder of its own. Both starts follow one path: make the folder, pick a port,
 * write the configuration, launch, then poll with dig until the zone's SOA comes back, moving to a
 * new port when it does not. The object owns folder and process from early on, so a failed start
 * cleans up through the same destructor as a finished test. The process has to end before its
 * folder is removed, since it keeps its log and pid file there.
 */
#include "LocalDns.h"

#include "Loopback.h"
#include "Unprivileged.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace pinpost::testsupport {

namespace {

using namespace std::chrono_literals;

// mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards. The folder then
// changes hands because the servers are launched through AsNobodyWhenRoot and must write their
// files into it.
std::string TemporaryFolder(const std::string& kind) {
    std::string pattern = "/tmp/pinpost-" + kind + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    HandToNobodyWhenRoot(pattern);
    return pattern;
}

// Asks for the zone's SOA until an answer comes (bounded): the server has loaded the zone.
bool Answers(const std::string& address, unsigned port, const std::string& zone,
             ChildProcess& server) {
    // At most 50 rounds with a pause of 100 ms between them; the pause matters when dig returns at
    // once instead of using up its one-second timeout.
    for (int i = 0; i < 50; ++i) {
        // A server that has exited, for instance because its port was taken, ends the wait early
        // and lets the caller go on to another port.
        if (!server.Running())
            return false;
        // dig +short writes its failures (";; communications error ...") where answers go.
        const std::string answer =
            RunChild({"/usr/bin/dig", "+short", "+time=1", "+tries=1", "@" + address, "-p",
                      std::to_string(port), zone, "SOA"},
                     10s)
                .output;
        // With +short, a reply that carries no record prints nothing, so empty output means that
        // the zone is not being served yet.
        if (!answer.empty() && !answer.starts_with(";;"))
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// A file that cannot be opened gives an empty string, so a failure message can still be put
// together when the server never wrote a log.
std::string ReadFile(const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

} // namespace

// Returns dig's output as it is: unlike Answers, it does not filter out the ";;" lines that report
// a failed query.
std::string Dig(unsigned port, const std::string& name, const std::string& type) {
    return RunChild({"/usr/bin/dig", "+short", "+time=1", "+tries=1", "@127.0.0.1", "-p",
                     std::to_string(port), name, type},
                    10s)
        .output;
}

std::unique_ptr<LocalNsd> LocalNsd::Start(const std::string& zone, const std::string& zoneText,
                                          std::string& whyNot, const std::string& address,
                                          unsigned fixedPort) {
    if (!std::filesystem::exists("/usr/sbin/nsd")) {
        whyNot = "no /usr/sbin/nsd (package nsd)";
        return nullptr;
    }
    // Made before the folder, so that each later return of null runs the destructor, which removes
    // what was written.
    std::unique_ptr<LocalNsd> server(new LocalNsd);
    server->m_dir = TemporaryFolder("nsd");
    const std::string& dir = server->m_dir;
    std::ofstream(dir + "/zone") << zoneText;
    // The port is free when asked for but may be taken before the server binds it: try again.
    for (int attempt = 0; attempt < (fixedPort ? 1 : 5); ++attempt) {
        // A fixed port gets a single attempt, because a repeat would ask for the same port;
        // otherwise each of up to five attempts picks a new one.
        server->m_port = fixedPort ? fixedPort : UnusedPort();
        const std::string port = std::to_string(server->m_port);
        // The stream is a temporary that closes at the end of this statement, so the configuration
        // is complete on disk before nsd is started. Each attempt overwrites the file with its own
        // port.
        std::ofstream(dir + "/nsd.conf")
            << "server:\n  ip-address: " << address << "@" << port << "\n  port: " << port
            << "\n  username: \"\"\n  chroot: \"\"\n  zonesdir: \"" << dir
            << "\"\n  database: \"\"\n  zonelistfile: \"" << dir << "/zone.list\"\n"
            << "  xfrdfile: \"" << dir << "/xfrd.state\"\n  xfrdir: \"" << dir << "\"\n"
            << "  pidfile: \"" << dir << "/nsd.pid\"\n  logfile: \"" << dir << "/nsd.log\"\n"
            << "  server-count: 1\n  verbosity: 1\n"
            // Response rate limiting (200 answers a second to one /24 by default) would drop
            // most of a harvest's queries.
            << "  rrl-ratelimit: 0\n  rrl-whitelist-ratelimit: 0\n"
            << "remote-control:\n  control-enable: no\n"
            << "zone:\n  name: \"" << zone << "\"\n  zonefile: \"zone\"\n";
        // The -d option keeps nsd in the foreground. It stays the process that ChildProcess
        // watches, and Freeze can use that pid as the root of the server's process tree.
        std::vector<std::string> argv =
            AsNobodyWhenRoot({"/usr/sbin/nsd", "-d", "-c", dir + "/nsd.conf"});
        // A port below 1024 (53, for tools that ask no other) needs the one capability.
        if (server->m_port < 1024 && argv.front() == "/usr/bin/setpriv")
            argv.insert(argv.begin() + 1,
                        {"--inh-caps=+net_bind_service", "--ambient-caps=+net_bind_service"});
        server->m_process = std::make_unique<ChildProcess>(argv);
        if (Answers(address, server->m_port, zone, *server->m_process))
            return server;
        // Ends this attempt's process before the next one rewrites the configuration in the same
        // folder.
        server->m_process.reset();
    }
    // The log is read while `server` still exists; its destructor removes the folder on return.
    whyNot = "nsd did not answer: " + ReadFile(dir + "/nsd.log");
    return nullptr;
}

// Takes one snapshot of all processes and their parents, walks down from the server's own pid,
// then sends the signals.
void LocalNsd::Freeze() {
    // NSD serves from processes it forks, and they fork in turn: every descendant is stopped.
    std::vector<std::pair<pid_t, pid_t>> parents; // (process, its parent)
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        // Only the all-digit names in /proc are processes.
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // A process may end between the listing and this read, so an unreadable entry is skipped.
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        // The command name stands in parentheses and may itself hold spaces or ")", so parsing
        // starts after the last one: "42 (a) b) S 7" gives state S and parent 7.
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        parents.emplace_back(static_cast<pid_t>(std::stoi(pid)), parent);
    }
    m_frozen = {m_process->Pid()};
    // The list grows while it is walked, hence the index: push_back may move the elements. With
    // pairs (11, 10) and (12, 11) and root 10, the first step adds 11 and the second adds 12.
    for (std::size_t at = 0; at < m_frozen.size(); ++at)
        for (const auto& [pid, parent] : parents)
            if (parent == m_frozen[at])
                m_frozen.push_back(pid);
    for (const pid_t pid : m_frozen)
        ::kill(pid, SIGSTOP);
}

LocalNsd::~LocalNsd() {
    // A stopped process does not act on SIGTERM until it is continued, so the frozen ones are
    // woken before the server is ended. Without a call to Freeze the list is empty.
    for (const pid_t pid : m_frozen)
        ::kill(pid, SIGCONT);
    m_process.reset();
    // With an error_code, remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

std::unique_ptr<LocalUnbound> LocalUnbound::Start(const std::string& zone, unsigned forwardPort,
                                                  unsigned dnstapPort, std::string& whyNot) {
    if (!std::filesystem::exists("/usr/sbin/unbound")) {
        whyNot = "no /usr/sbin/unbound (package unbound)";
        return nullptr;
    }
    std::unique_ptr<LocalUnbound> server(new LocalUnbound);
    server->m_dir = TemporaryFolder("unbound");
    const std::string& dir = server->m_dir;
    for (int attempt = 0; attempt < 5; ++attempt) {
        server->m_port = UnusedPort();
        const std::string port = std::to_string(server->m_port);
        // Only the iterator: no trust anchor to fetch, nothing asked outside the test's zone.
        std::ofstream(dir + "/unbound.conf")
            << "server:\n  interface: 127.0.0.1@" << port << "\n  port: " << port
            << "\n  do-daemonize: no\n  username: \"\"\n  chroot: \"\"\n  directory: \"" << dir
            << "\"\n  pidfile: \"" << dir << "/unbound.pid\"\n  use-syslog: no\n"
            << "  logfile: \"" << dir << "/unbound.log\"\n  verbosity: 1\n  num-threads: 1\n"
            << "  do-not-query-localhost: no\n  module-config: \"iterator\"\n"
            << "  access-control: 127.0.0.0/8 allow\n  outgoing-interface: 127.0.0.1\n"
            << "  outgoing-range: 64\n  so-reuseport: no\n  qname-minimisation: no\n"
            << "remote-control:\n  control-enable: no\n"
            << "forward-zone:\n  name: \"" << zone << "\"\n  forward-addr: 127.0.0.1@"
            << forwardPort << "\n"
            << "dnstap:\n  dnstap-enable: yes\n  dnstap-ip: \"127.0.0.1@" << dnstapPort
            << "\"\n  dnstap-tls: no\n  dnstap-log-client-response-messages: yes\n"
            << "  dnstap-log-resolver-response-messages: yes\n"
            << "  dnstap-log-forwarder-response-messages: yes\n";
        // The -d option keeps unbound in the foreground, so that ChildProcess holds the server
        // itself.
        server->m_process = std::make_unique<ChildProcess>(
            AsNobodyWhenRoot({"/usr/sbin/unbound", "-d", "-c", dir + "/unbound.conf"}));
        if (Answers("127.0.0.1", server->m_port, zone, *server->m_process))
            return server;
        server->m_process.reset();
    }
    whyNot = "unbound did not answer: " + server->Log();
    return nullptr;
}

LocalUnbound::~LocalUnbound() {
    m_process.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

// Usable only while the object lives, as the log goes away with the folder.
std::string LocalUnbound::Log() const {
    return ReadFile(m_dir + "/unbound.log");
}

} // namespace pinpost::testsupport
