// Times GetPage against curl fetching the same pages from the same nginx in the same run:
// a 10 MiB body, and 1,000 small pages over one kept connection. Prints ours/curl ratios.
// The body our client returns is the decoded text (a copy); curl writes to /dev/null.
#include "WebClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr int kLargeRuns = 5;
constexpr int kLargeFetches = 10;
constexpr int kSmallPages = 1000;
constexpr int kSmallRuns = 5;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool Accepts(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

struct Nginx {
    std::string dir;
    std::uint16_t port = 0;
    pid_t pid = 0;

    bool Start(const std::string& large) {
        char pattern[] = "/tmp/pinpost-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return false;
        dir = pattern;
        ::mkdir((dir + "/www").c_str(), 0755);
        ::mkdir((dir + "/tmp").c_str(), 0755);
        std::ofstream(dir + "/www/large.txt", std::ios::binary) << large;
        std::ofstream(dir + "/www/small.html") << "<html><body>Lookup IP Address: "
                                                  "<a href=\"/ip/192.0.2.7\">192.0.2.7</a>"
                                                  "</body></html>\n";
        port = FreePort();
        const std::string temp = dir + "/tmp";
        std::ofstream(dir + "/nginx.conf")
            << (::geteuid() == 0 ? "user root;\n" : "")
            << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << dir
            << "/nginx.pid;\nerror_log " << dir
            << "/error.log;\nevents { worker_connections 64; }\n"
            << "http {\n  access_log off;\n  keepalive_requests 100000;\n"
            << "  client_body_temp_path " << temp << ";\n  proxy_temp_path " << temp
            << ";\n  fastcgi_temp_path " << temp << ";\n  uwsgi_temp_path " << temp
            << ";\n  scgi_temp_path " << temp << ";\n  types { text/html html; text/plain txt; }\n"
            << "  server { listen 127.0.0.1:" << port << "; root " << dir << "/www; }\n}\n";
        pid = ::fork();
        if (pid == 0) {
            const std::string prefix = dir + "/", conf = dir + "/nginx.conf",
                              errors = dir + "/error.log";
            ::execl(kNginx, kNginx, "-p", prefix.c_str(), "-c", conf.c_str(), "-e", errors.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 100; ++i) {
            if (Accepts(port))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    ~Nginx() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }
};

// Wall time of one shell command.
double TimeCommand(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::cerr << "failed: " << command << "\n";
        std::exit(1);
    }
    return Seconds(Clock::now() - start);
}

} // namespace

int main() {
    if (::access(kNginx, X_OK) != 0 || std::system("curl --version >/dev/null 2>&1") != 0) {
        std::cout << "web_bench needs nginx (nginx-light) and curl\n";
        return 1;
    }
    std::string large;
    large.reserve(10 * 1024 * 1024);
    std::mt19937 random(7);
    while (large.size() < 10 * 1024 * 1024)
        large += static_cast<char>(random() % 61 == 0 ? '\n' : 'a' + random() % 26);

    Nginx nginx;
    if (!nginx.Start(large)) {
        std::cout << "nginx did not start\n";
        return 1;
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(nginx.port);

    // A 10 MiB body, fetched kLargeFetches times in a row by one client and by one curl
    // process (both keep the connection), so curl's start-up is spread thin.
    const std::string largeConfig = nginx.dir + "/large.txt.urls";
    {
        std::ofstream out(largeConfig);
        for (int i = 0; i < kLargeFetches; ++i)
            out << "url = \"" << base << "/large.txt\"\noutput = \"/dev/null\"\n";
    }
    std::vector<double> oursLarge, curlLarge;
    for (int run = 0; run < kLargeRuns; ++run) {
        pinpost::WebClient client;
        const auto start = Clock::now();
        for (int i = 0; i < kLargeFetches; ++i) {
            if (client.GetPage(base + "/large.txt") != large) {
                std::cerr << "large body differs\n";
                return 1;
            }
        }
        oursLarge.push_back(Seconds(Clock::now() - start) / kLargeFetches);
        curlLarge.push_back(TimeCommand("curl -s -K " + largeConfig) / kLargeFetches);
    }

    // 1,000 small pages over one connection; curl reads the same URLs from one config file.
    const std::string config = nginx.dir + "/urls.txt";
    {
        std::ofstream out(config);
        for (int i = 0; i < kSmallPages; ++i)
            out << "url = \"" << base << "/small.html?n=" << i << "\"\noutput = \"/dev/null\"\n";
    }
    std::vector<double> oursSmall, curlSmall;
    for (int run = 0; run < kSmallRuns; ++run) {
        pinpost::WebClient client;
        const auto start = Clock::now();
        for (int i = 0; i < kSmallPages; ++i)
            client.GetPage(base + "/small.html?n=" + std::to_string(i));
        oursSmall.push_back(Seconds(Clock::now() - start));
        curlSmall.push_back(TimeCommand("curl -s -K " + config));
    }

    const double ol = Median(oursLarge), cl = Median(curlLarge);
    const double os = Median(oursSmall), cs = Median(curlSmall);
    std::printf("10 MiB body (per fetch, median of %d runs of %d): ours %.1f ms, curl %.1f ms, "
                "ours/curl %.2f\n",
                kLargeRuns, kLargeFetches, ol * 1e3, cl * 1e3, ol / cl);
    std::printf("1,000 small pages (median of %d runs): ours %.1f ms, curl %.1f ms, "
                "ours/curl %.2f\n",
                kSmallRuns, os * 1e3, cs * 1e3, os / cs);
    std::printf("(curl's times include starting one curl process per run)\n");
    return 0;
}
