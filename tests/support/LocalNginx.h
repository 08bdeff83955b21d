#pragma once

#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pinpost::testsupport {

// Debian's nginx, started as the current user on a free loopback port with a temporary prefix
// of its own: a web server nobody here wrote, for the client's tests and benchmark. Serves the
// given files from its root; `serverExtra` goes into its server block. Its access log has one
// line a request: "<connection> <request number on it> <status> <request line>". Stopped and
// its folder removed when destroyed.
class LocalNginx {
public:
    static constexpr const char* kProgram = "/usr/sbin/nginx";
    static bool Installed();

    // Null when nginx did not start within a few seconds (ErrorLog() of a failed start is lost,
    // so the reason goes to `whyNot`).
    // `workerConnections`: connections it holds at once (a benchmark holding many raises it).
    static std::unique_ptr<LocalNginx> Start(const std::map<std::string, std::string>& files,
                                             const std::string& serverExtra, std::string& whyNot,
                                             int workerConnections = 64);
    ~LocalNginx();
    LocalNginx(const LocalNginx&) = delete;
    LocalNginx& operator=(const LocalNginx&) = delete;

    // "http://127.0.0.1:<port>" followed by `path`.
    std::string Url(const std::string& path) const;
    const std::string& Folder() const { return m_dir; }
    unsigned Port() const { return m_port; }
    // Its one process (no master process), for reading its memory use.
    pid_t Pid() const { return m_pid; }

    std::vector<std::string> AccessLog() const;
    // nginx writes a request's log line just after its response: waits (boundedly) until the
    // log holds at least `lines` lines.
    std::vector<std::string> AccessLogOf(std::size_t lines) const;

private:
    LocalNginx() = default;

    std::string m_dir;
    unsigned m_port = 0;
    pid_t m_pid = 0;
};

} // namespace pinpost::testsupport
