// Times GetPage against curl fetching the same pages from the same nginx in the same run:
// a 1 MiB body, and 1,000 small pages over one kept connection. Prints ours/curl ratios.
// The body our client returns is the decoded text (a copy); curl writes to /dev/null.
#include "LocalNginx.h"
#include "WebClient.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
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
    using pinpost::testsupport::LocalNginx;
    if (!LocalNginx::Installed() || std::system("curl --version >/dev/null 2>&1") != 0) {
        std::cout << "web_bench needs nginx (nginx-light) and curl\n";
        return 1;
    }
    std::string large;
    large.reserve(1024 * 1024);
    std::mt19937 random(7);
    while (large.size() < 1024 * 1024)
        large += static_cast<char>(random() % 61 == 0 ? '\n' : 'a' + random() % 26);

    std::string whyNot;
    const auto nginx = LocalNginx::Start(
        {{"large.txt", large},
         {"small.html", "<html><body>Lookup IP Address: <a href=\"/ip/192.0.2.7\">192.0.2.7</a>"
                        "</body></html>\n"}},
        "", whyNot);
    if (!nginx) {
        std::cout << whyNot << "\n";
        return 1;
    }
    const std::string base = nginx->Url("");

    // A 1 MiB body, fetched kLargeFetches times in a row by one client and by one curl
    // process (both keep the connection), so curl's start-up is spread thin.
    const std::string largeConfig = nginx->Folder() + "/large.txt.urls";
    {
        std::ofstream out(largeConfig);
        for (int i = 0; i < kLargeFetches; ++i)
            out << "url = \"" << base << "/large.txt\"\noutput = \"/dev/null\"\n";
    }
    std::vector<double> oursLarge, curlLarge;
    for (int run = 0; run < kLargeRuns; ++run) {
        pinpost::lookup::WebClient client;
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
    const std::string config = nginx->Folder() + "/urls.txt";
    {
        std::ofstream out(config);
        for (int i = 0; i < kSmallPages; ++i)
            out << "url = \"" << base << "/small.html?n=" << i << "\"\noutput = \"/dev/null\"\n";
    }
    std::vector<double> oursSmall, curlSmall;
    for (int run = 0; run < kSmallRuns; ++run) {
        pinpost::lookup::WebClient client;
        const auto start = Clock::now();
        for (int i = 0; i < kSmallPages; ++i)
            client.GetPage(base + "/small.html?n=" + std::to_string(i));
        oursSmall.push_back(Seconds(Clock::now() - start));
        curlSmall.push_back(TimeCommand("curl -s -K " + config));
    }

    const double ol = Median(oursLarge), cl = Median(curlLarge);
    const double os = Median(oursSmall), cs = Median(curlSmall);
    std::printf("1 MiB body (per fetch, median of %d runs of %d): ours %.1f ms, curl %.1f ms, "
                "ours/curl %.2f\n",
                kLargeRuns, kLargeFetches, ol * 1e3, cl * 1e3, ol / cl);
    std::printf("1,000 small pages (median of %d runs): ours %.1f ms, curl %.1f ms, "
                "ours/curl %.2f\n",
                kSmallRuns, os * 1e3, cs * 1e3, os / cs);
    std::printf("(curl's times include starting one curl process per run)\n");
    return 0;
}
