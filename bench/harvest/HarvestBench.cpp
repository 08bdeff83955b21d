// pinpostd harvest against adnshost (Debian's adns-tools) resolving the same list through the
// same NSD in the same run: names per second. NSD serves a generated zone on port 53 of
// 127.0.83.53 (adns asks port 53 only), its rate limiting off; one name in twenty is not in
// the zone (NXDOMAIN). Both ask A and AAAA for each name; pinpostd with no rate limit and its
// default 100 names in flight, adnshost in its asynchronous pipe mode.
//
//   harvest_bench [names]      (default 100,000; the work folder is $TMPDIR or /tmp)

#include "ChildProcess.h"
#include "LocalDns.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace pinpost;
using namespace std::chrono_literals;

namespace {

constexpr const char* kAddress = "127.0.83.53";

struct Timed {
    int status = -1;
    double seconds = 0;
    std::string output;
};

Timed TimeRun(const std::vector<std::string>& argv, const std::string& input = {}) {
    const auto start = std::chrono::steady_clock::now();
    const auto result = testsupport::RunChildWithInput(argv, input, 1800s);
    return {result.status,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            result.output};
}

// adnshost's asynchronous output: a line "ID NRRS STATUSTYPE ..." a query, then its records.
// The number of queries of each status type ("ok", "permfail" for NXDOMAIN, "tempfail" for a
// time-out ...), as "ok 95000, permfail 5000".
std::string StatusCounts(const std::string& output) {
    std::map<std::string, std::size_t> counts;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string id, records, status;
        if (fields >> id >> records >> status && !id.empty() &&
            id.find_first_not_of("0123456789") == std::string::npos)
            ++counts[status];
    }
    std::string text;
    for (const auto& [status, count] : counts)
        text += (text.empty() ? "" : ", ") + status + " " + std::to_string(count);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const unsigned names = argc > 1 ? static_cast<unsigned>(std::stoul(argv[1])) : 100000;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder =
        std::string(tmp ? tmp : "/tmp") + "/pinpost-harvest-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);

    std::string zone = "$ORIGIN example.\n$TTL 300\n@ IN SOA ns.example. admin.example. 1 3600 "
                       "600 86400 300\n@ IN NS ns.example.\nns IN A 127.0.0.1\n";
    std::string list;
    for (unsigned i = 0; i < names; ++i) {
        const std::string name = "n" + std::to_string(i);
        if (i % 20 != 19) {
            zone += name + " IN A 10." + std::to_string(i >> 16) + "." +
                    std::to_string((i >> 8) & 255) + "." + std::to_string(i & 255) + "\n";
        }
        list += name + ".example\n";
    }
    const std::string listPath = folder + "/names.txt";
    std::ofstream(listPath) << list;

    std::string whyNot;
    const auto nsd = testsupport::LocalNsd::Start("example.", zone, whyNot, kAddress, 53);
    if (!nsd) {
        std::printf("harvest_bench: NSD did not start on %s:53: %s\n", kAddress, whyNot.c_str());
        return 1;
    }
    std::printf("harvest_bench: %u names (1 in 20 NXDOMAIN), NSD on %s:53\n", names, kAddress);

    const Timed ours = TimeRun({PINPOSTD_PATH, "harvest", "--store", folder + "/pdns.sqlite",
                                "--server", kAddress, "--rate", "0", listPath});
    std::printf("  pinpostd harvest: %.2f s, %.0f names/s%s\n    %s", ours.seconds,
                names / ours.seconds, ours.status == 0 ? "" : " (FAILED)", ours.output.c_str());

    const Timed adns =
        TimeRun({"/usr/bin/adnshost", "--config", std::string("nameserver ") + kAddress, "--asynch",
                 "--pipe", "-t", "addr", "-Vq"},
                list);
    // Its exit status is 6 when a name does not exist (a permanent failure).
    std::printf("  adnshost --asynch --pipe -t addr: %.2f s, %.0f names/s, exit status %d; "
                "queries: %s\n",
                adns.seconds, names / adns.seconds, adns.status, StatusCounts(adns.output).c_str());
    std::printf("  ratio: pinpostd harvest is %.2fx adnshost's names/s\n",
                adns.seconds / ours.seconds);
    std::filesystem::remove_all(folder);
    return ours.status == 0 ? 0 : 1;
}
