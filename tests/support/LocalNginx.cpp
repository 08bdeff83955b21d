/*
 * Writes an nginx configuration and the files to serve into a temporary folder, forks and executes
 * nginx on a port that was just free, and polls that port until it accepts a connection. The pid
 * is stored only then, so a positive `m_pid` means a running server to the retry loop, the final
 * check and the destructor alike. Tests then build URLs from the port and read back the access
 * log, which may lag behind the responses.
 */
#include "LocalNginx.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pinpost::testsupport {

namespace {

// A missing file reads as an empty string, so the access log can be asked for before nginx has
// created it.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A port the system has just handed out, released for nginx to take.
unsigned FreePort() {
    // The port in the zeroed address is 0, which makes bind choose a free one; getsockname then
    // writes the chosen port back into `address`.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A connection succeeds as soon as the port is listening, so no request has to be sent.
bool Accepts(unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Asks with SIGTERM and waits up to five seconds (100 rounds of 50 ms). waitpid gives 0 only while
// the child still runs, so the loop ends once it has exited. A child that outlasts the wait is
// killed and then reaped, leaving no zombie.
void Stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace

bool LocalNginx::Installed() {
    return ::access(kProgram, X_OK) == 0;
}

std::unique_ptr<LocalNginx> LocalNginx::Start(const std::map<std::string, std::string>& files,
                                              const std::string& serverExtra, std::string& whyNot,
                                              int workerConnections) {
    std::unique_ptr<LocalNginx> nginx(new LocalNginx);
    char pattern[] = "/tmp/pinpost-nginx-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        whyNot = "no temporary folder";
        return nullptr;
    }
    // From here on the destructor removes the folder, whichever way this function returns.
    nginx->m_dir = pattern;
    const std::string dir = nginx->m_dir;
    // Only www is the server's root; the configuration and the logs lie beside it and are not
    // served.
    std::filesystem::create_directories(dir + "/www");
    std::filesystem::create_directories(dir + "/tmp");
    for (const auto& [name, content] : files)
        std::ofstream(dir + "/www/" + name, std::ios::binary) << content;

    // The port is free when asked for but may be taken before nginx binds it: try again.
    for (int attempt = 0; attempt < 3 && nginx->m_pid <= 0; ++attempt) {
        nginx->m_port = FreePort();
        // nginx prepares its temporary folders at startup, and the built-in locations may not be
        // writable for an ordinary user, so all five point here.
        const std::string temp = dir + "/tmp";
        std::ofstream(dir + "/nginx.conf")
            << (::geteuid() == 0 ? "user root;\n" : "")
            << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
            << "pid " << dir << "/nginx.pid;\nerror_log " << dir << "/error.log;\n"
            << "events { worker_connections " << workerConnections << "; }\n"
            << "http {\n"
            << "  log_format conn '$connection $connection_requests $status $request';\n"
            << "  access_log " << dir << "/access.log conn;\n"
            << "  keepalive_requests 100000;\n"
            << "  client_body_temp_path " << temp << ";\n  proxy_temp_path " << temp
            << ";\n  fastcgi_temp_path " << temp << ";\n  uwsgi_temp_path " << temp
            << ";\n  scgi_temp_path " << temp << ";\n"
            << "  types { text/html html; text/plain txt; }\n"
            << "  server {\n    listen 127.0.0.1:" << nginx->m_port << ";\n    root " << dir
            << "/www;\n    " << serverExtra << "\n  }\n}\n";
        // With the daemon and master process turned off in the configuration, this child goes on
        // to serve the requests itself, so its pid is the one to stop and to measure.
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The -e option sends errors from before the configuration is read to the same log
            // that `whyNot` quotes. If execl fails, _exit ends the child without running the
            // parent's exit handlers or flushing its copied buffers.
            const std::string prefix = dir + "/", conf = dir + "/nginx.conf",
                              errors = dir + "/error.log";
            ::execl(kProgram, kProgram, "-p", prefix.c_str(), "-c", conf.c_str(), "-e",
                    errors.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Up to five seconds for it to listen.
        for (int i = 0; i < 100; ++i) {
            if (Accepts(nginx->m_port)) {
                nginx->m_pid = pid;
                break;
            }
            // nginx has exited, for instance because the port was taken; there is no point in
            // waiting out the five seconds.
            if (::waitpid(pid, nullptr, WNOHANG) == pid)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (nginx->m_pid <= 0)
            Stop(pid);
    }
    if (nginx->m_pid <= 0) {
        // The log must be read before the return, which destroys `nginx` and its folder.
        whyNot = "nginx did not start:\n" + ReadFile(dir + "/error.log");
        return nullptr;
    }
    return nginx;
}

LocalNginx::~LocalNginx() {
    // The check matters beyond tidiness: kill with pid 0 would signal the test's whole process
    // group.
    if (m_pid > 0)
        Stop(m_pid);
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

// `path` has to begin with "/", as nothing is put between it and the port.
std::string LocalNginx::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> LocalNginx::AccessLog() const {
    std::vector<std::string> lines;
    std::istringstream log(ReadFile(m_dir + "/access.log"));
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

// Gives up after about two seconds (100 rounds of 20 ms) and returns what is there, so the result
// may be shorter than `lines` and the caller has to check its size.
std::vector<std::string> LocalNginx::AccessLogOf(std::size_t lines) const {
    auto log = AccessLog();
    for (int i = 0; i < 100 && log.size() < lines; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        log = AccessLog();
    }
    return log;
}

} // namespace pinpost::testsupport
