// The client against a server nobody here wrote: Debian's nginx, started as the current user on
// a loopback port with its own temporary prefix.
#include "ExchangeError.h"
#include "ScriptedPeer.h"
#include "TestDoubles.h"
#include "WebClient.h"

#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pinpost {
namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Accepts(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

class NginxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (::access(kNginx, X_OK) != 0)
            return;
        char pattern[] = "/tmp/pinpost-nginx-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return;
        s_dir = pattern;
        ::mkdir((s_dir + "/www").c_str(), 0755);
        ::mkdir((s_dir + "/tmp").c_str(), 0755);
        WriteFile(s_dir + "/www/small.html", "<html>small</html>");
        std::mt19937 random(7);
        s_large.reserve(5 * 1024 * 1024);
        while (s_large.size() < 5 * 1024 * 1024)
            s_large += static_cast<char>(random() % 61 == 0 ? '\n' : 'a' + random() % 26);
        WriteFile(s_dir + "/www/large.txt", s_large);

        for (int attempt = 0; attempt < 3 && s_pid <= 0; ++attempt) {
            s_port = test::UnusedPort();
            const std::string temp = s_dir + "/tmp";
            WriteFile(s_dir + "/nginx.conf",
                      std::string(::geteuid() == 0 ? "user root;\n" : "") +
                          "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                          "pid " +
                          s_dir + "/nginx.pid;\nerror_log " + s_dir +
                          "/error.log;\n"
                          "events { worker_connections 64; }\n"
                          "http {\n"
                          "  log_format conn '$connection $connection_requests $status $request';\n"
                          "  access_log " +
                          s_dir +
                          "/access.log conn;\n"
                          "  client_body_temp_path " +
                          temp + ";\n  proxy_temp_path " + temp + ";\n  fastcgi_temp_path " + temp +
                          ";\n  uwsgi_temp_path " + temp + ";\n  scgi_temp_path " + temp +
                          ";\n"
                          "  types { text/html html; text/plain txt; }\n"
                          "  server {\n    listen 127.0.0.1:" +
                          std::to_string(s_port) +
                          ";\n"
                          "    root " +
                          s_dir +
                          "/www;\n"
                          "    location = /moved { return 302 /elsewhere; }\n  }\n}\n");
            const pid_t pid = ::fork();
            if (pid == 0) {
                const std::string prefix = s_dir + "/";
                const std::string conf = s_dir + "/nginx.conf";
                const std::string errors = s_dir + "/error.log";
                ::execl(kNginx, kNginx, "-p", prefix.c_str(), "-c", conf.c_str(), "-e",
                        errors.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            // Up to five seconds for it to listen.
            for (int i = 0; i < 100; ++i) {
                if (Accepts(s_port)) {
                    s_pid = pid;
                    break;
                }
                int status = 0;
                if (::waitpid(pid, &status, WNOHANG) == pid)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (s_pid <= 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    }

    static void TearDownTestSuite() {
        if (s_pid > 0) {
            ::kill(s_pid, SIGTERM);
            for (int i = 0; i < 100 && ::waitpid(s_pid, nullptr, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ::kill(s_pid, SIGKILL);
            ::waitpid(s_pid, nullptr, 0);
            s_pid = 0;
        }
        if (!s_dir.empty())
            std::system(("rm -rf '" + s_dir + "'").c_str());
    }

    void SetUp() override {
        if (::access(kNginx, X_OK) != 0)
            GTEST_SKIP() << "nginx is not installed (Debian package nginx-light)";
        ASSERT_GT(s_pid, 0) << "nginx did not start:\n" << ReadFile(s_dir + "/error.log");
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(s_port) + path;
    }

    // Lines of the access log: "<connection> <request number on it> <status> <request line>".
    static std::vector<std::string> AccessLog() {
        std::vector<std::string> lines;
        std::istringstream log(ReadFile(s_dir + "/access.log"));
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        return lines;
    }

    // nginx writes a request's log line just after sending its response: wait for it.
    static std::vector<std::string> AccessLogOf(std::size_t lines) {
        auto log = AccessLog();
        for (int i = 0; i < 100 && log.size() < lines; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            log = AccessLog();
        }
        return log;
    }

    static inline std::string s_dir;
    static inline std::string s_large;
    static inline std::uint16_t s_port = 0;
    static inline pid_t s_pid = 0;
    WebClient client{std::make_shared<test::FixedClock>()};
};

TEST_F(NginxTest, TwoGetsShareOneConnection) {
    const std::size_t before = AccessLog().size();
    EXPECT_EQ(client.GetPage(Url("/small.html")), "<html>small</html>");
    EXPECT_EQ(client.GetPage(Url("/small.html?again")), "<html>small</html>");
    const auto log = AccessLogOf(before + 2);
    ASSERT_EQ(log.size(), before + 2);
    std::istringstream first(log[before]), second(log[before + 1]);
    std::string connection1, count1, connection2, count2;
    first >> connection1 >> count1;
    second >> connection2 >> count2;
    EXPECT_EQ(connection1, connection2);
    EXPECT_EQ(count1, "1");
    EXPECT_EQ(count2, "2");
}

TEST_F(NginxTest, LargeFileArrivesByteExact) {
    const std::string page = client.GetPage(Url("/large.txt"));
    EXPECT_EQ(page.size(), s_large.size());
    EXPECT_TRUE(page == s_large);
}

TEST_F(NginxTest, MissingPageFailsWithTheStatusLine) {
    const std::size_t before = AccessLog().size();
    try {
        client.GetPage(Url("/missing.html"));
        ADD_FAILURE() << "no failure";
    } catch (const ExchangeError& error) {
        EXPECT_EQ(error.Message(), "HTTP/1.1 404 Not Found");
        EXPECT_EQ(error.StatusCode(), 404);
    }
    // Its body was read, so the connection carries the next request.
    EXPECT_EQ(client.GetPage(Url("/small.html")), "<html>small</html>");
    const auto log = AccessLogOf(before + 2);
    ASSERT_EQ(log.size(), before + 2);
    EXPECT_EQ(log[log.size() - 2].substr(0, log[log.size() - 2].find(' ')),
              log.back().substr(0, log.back().find(' ')));
}

TEST_F(NginxTest, RedirectIsNotFollowed) {
    const std::size_t before = AccessLog().size();
    try {
        client.GetPage(Url("/moved"));
        ADD_FAILURE() << "no failure";
    } catch (const ExchangeError& error) {
        EXPECT_EQ(error.Message().substr(0, 13), "HTTP/1.1 302 ");
        EXPECT_EQ(error.StatusCode(), 302);
    }
    // A marker request: had the redirect been followed, its request would come before it.
    client.GetPage(Url("/small.html?marker"));
    const auto log = AccessLogOf(before + 2);
    ASSERT_EQ(log.size(), before + 2);
    EXPECT_NE(log[before].find("GET /moved "), std::string::npos);
    EXPECT_NE(log[before + 1].find("GET /small.html?marker "), std::string::npos);
}

} // namespace
} // namespace pinpost
