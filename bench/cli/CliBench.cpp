// pinpost on 10,000 targets against pinpostd on loopback: half IPv4 literals, half names from a
// hosts file made for the run, interleaved. It runs the whole list with --jobs 1 and --jobs 8
// and prints lookups per second and pinpost's peak resident memory for each; beside them, the
// peer a shell user would reach for: curl asking the same three requests for each of the first
// 1,000 targets, one process a target. Every lookup must succeed, or the run says so and fails.
// Then input that streams: the time from a line written to pinpost's standard input to its record
// on standard output (one target at a time, pinpost --jobs 8 waiting on the pipe between them),
// and pinpost's peak memory over 1,000,000 targets read from standard input while the name
// service is down (each fails at once, so the run measures what streaming holds, not lookups).
// CLI_BENCH_BASELINE=PINPOST adds another pinpost to the first table; CLI_BENCH_PINPOSTD=PINPOSTD
// serves the whole run from another pinpostd.

#include "ChildProcess.h"
#include "LocalDaemon.h"
#include "ProcessMemory.h"
#include "TestGeoDatabase.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using pinpost::testsupport::LocalDaemon;
using Clock = std::chrono::steady_clock;

constexpr int kTargets = 10'000;
constexpr int kCurlTargets = 1'000;

struct Target {
    std::string typed;
    std::string address;
};

// Addresses spread over the test database's networks and beyond them, so that some lookups
// find a city and some do not; every other target is a name the hosts file gives.
std::vector<Target> MakeTargets(const std::filesystem::path& hostsFile) {
    std::ofstream hosts(hostsFile);
    std::vector<Target> targets;
    for (int i = 0; i < kTargets; ++i) {
        const int n = i / 2;
        std::string address;
        switch (n % 3) {
        case 0:
            address = "198.51.100." + std::to_string(n % 250 + 1);
            break;
        case 1:
            address = "203.0.113." + std::to_string(n % 250 + 1);
            break;
        default:
            address = "10." + std::to_string(n / 250 % 250) + "." + std::to_string(n % 250) + ".1";
            break;
        }
        if (i % 2 == 0) {
            targets.push_back({address, address});
        } else {
            const std::string name = "host-" + std::to_string(n) + ".bench.test";
            hosts << address << ' ' << name << '\n';
            targets.push_back({name, address});
        }
    }
    return targets;
}

struct Measured {
    int status = -1;
    double seconds = 0;
    long peakKiB = 0; // of the child, from the kernel's accounting at its end
};

// Runs argv with stdin and stdout on the given files and waits for it.
Measured Measure(const std::vector<std::string>& argv, const std::string& in,
                 const std::string& out) {
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int input = open(in.c_str(), O_RDONLY);
        const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(input, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        execv(args[0], args.data());
        _exit(127);
    }
    Measured measured;
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        measured.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        measured.peakKiB = usage.ru_maxrss;
    }
    measured.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return measured;
}

// Milliseconds from each line written to pinpost's standard input to its record, for `count`
// lines written one at a time. Empty when pinpost did not answer within 10 s.
std::vector<double> LineToRecord(const std::vector<std::string>& argv, const std::string& line,
                                 int count) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1]})
            close(fd);
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    std::vector<double> times;
    std::string pending;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        if (write(in[1], line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            break;
        bool got = false;
        while (!got) {
            if (const auto lf = pending.find('\n'); lf != std::string::npos) {
                pending.erase(0, lf + 1);
                got = true;
                break;
            }
            pollfd ready{out[0], POLLIN, 0};
            char chunk[4096];
            if (poll(&ready, 1, 10'000) <= 0)
                break;
            const ssize_t n = read(out[0], chunk, sizeof chunk);
            if (n <= 0)
                break;
            pending.append(chunk, static_cast<std::size_t>(n));
        }
        if (!got) {
            times.clear();
            break;
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    close(in[1]);
    close(out[0]);
    waitpid(pid, nullptr, 0);
    return times;
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

std::size_t CountLines(const std::string& path, const std::string& containing) {
    std::ifstream file(path);
    std::size_t count = 0;
    for (std::string line; std::getline(file, line);)
        count += line.find(containing) != std::string::npos ? 1 : 0;
    return count;
}

} // namespace

int main() {
    const auto folder =
        std::filesystem::temp_directory_path() / ("pinpost-cli-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    struct Cleanup {
        std::filesystem::path folder;
        ~Cleanup() { std::filesystem::remove_all(folder); }
    } cleanup{folder};

    const auto targets = MakeTargets(folder / "hosts");
    const std::string database = (folder / "city.mmdb").string();
    if (pinpost::testsupport::MakeTestGeoDatabase(database).status != 0) {
        std::fprintf(stderr, "cli_bench: the test city database could not be made\n");
        return 1;
    }
    // Another pinpostd to serve the run (an earlier build, say), when CLI_BENCH_PINPOSTD names
    // one: the figures then show what a change to pinpostd is worth, run beside this one's.
    const char* pinpostd = std::getenv("CLI_BENCH_PINPOSTD");
    const auto daemon = LocalDaemon::Start(pinpostd ? pinpostd : PINPOSTD_PATH, database,
                                           (folder / "hosts").string());
    if (!daemon) {
        std::fprintf(stderr, "cli_bench: pinpostd did not start\n");
        return 1;
    }
    const auto& services = daemon->Services();
    const std::string input = (folder / "targets").string();
    {
        std::ofstream list(input);
        for (const Target& target : targets)
            list << target.typed << '\n';
    }
    const std::string output = (folder / "records").string();

    std::printf("%d targets (%d IPv4 literals, %d names from a hosts file), pinpostd on "
                "loopback (%s)\n\n",
                kTargets, kTargets / 2, kTargets / 2, pinpostd ? pinpostd : PINPOSTD_PATH);
    std::printf("%-34s %12s %14s %16s\n", "", "seconds", "lookups/s", "peak RSS (KiB)");
    bool allGood = true;
    // Another pinpost to compare with in the same run (an earlier build, say), when
    // CLI_BENCH_BASELINE names one: on a shared machine only figures of one run compare.
    std::vector<std::pair<std::string, std::string>> programs{{"pinpost", PINPOST_CLI_PATH}};
    if (const char* baseline = std::getenv("CLI_BENCH_BASELINE"))
        programs.emplace_back("baseline", baseline);
    for (const auto& [label, program] : programs) {
        double perSecondOneJob = 0;
        for (const char* jobs : {"1", "8"}) {
            const Measured run = Measure(
                {program, "--json", "--jobs", jobs, "--name-service", services.nameToAddress,
                 "--location-service", services.location, "--reverse-service", services.reverseIp},
                input, output);
            const std::size_t records = CountLines(output, "\"target\"");
            const std::size_t failed = CountLines(output, "\"error\":\"");
            const double perSecond = kTargets / run.seconds;
            if (std::string(jobs) == "1")
                perSecondOneJob = perSecond;
            std::printf("%-34s %12.2f %14.0f %16ld\n", (label + " --jobs " + jobs).c_str(),
                        run.seconds, perSecond, run.peakKiB);
            if (run.status != 0 || records != kTargets || failed != 0) {
                std::fprintf(stderr,
                             "cli_bench: %s --jobs %s: status %d, %zu records, %zu failed\n",
                             label.c_str(), jobs, run.status, records, failed);
                allGood = false;
            } else if (std::string(jobs) == "8") {
                std::printf("%-34s %12s %14.2f\n", "  ratio --jobs 8 / --jobs 1", "",
                            perSecond / perSecondOneJob);
            }
        }
    }

    // The peer: one curl process a target, the same three requests (its address known ahead).
    const auto start = Clock::now();
    long curlPeak = 0;
    int curlFailed = 0;
    const std::string empty = (folder / "empty").string();
    std::ofstream(empty).flush();
    for (int i = 0; i < kCurlTargets; ++i) {
        const Target& target = targets[static_cast<std::size_t>(i)];
        const Measured run = Measure(
            {PINPOST_CURL, "--silent", "--fail", "-F", "DOMAINNAME=" + target.typed,
             services.nameToAddress + "/hostname-ip", "--next", "--silent", "--fail",
             services.location + "/lookups/iplocation.asp?ipaddress=" + target.address, "--next",
             "--silent", "--fail", services.reverseIp + "/reverse_ip/" + target.address},
            empty, output);
        curlPeak = std::max(curlPeak, run.peakKiB);
        curlFailed += run.status != 0 ? 1 : 0;
    }
    const double curlSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%-34s %12.2f %14.0f %16ld\n", "curl, one process a target (1,000)", curlSeconds,
                kCurlTargets / curlSeconds, curlPeak);
    if (curlFailed != 0) {
        std::fprintf(stderr, "cli_bench: curl failed %d times\n", curlFailed);
        allGood = false;
    }

    // Streaming: one line at a time through a pipe, against pinpostd.
    const std::vector<double> latency = LineToRecord(
        {PINPOST_CLI_PATH, "--json", "--jobs", "8", "--name-service", services.nameToAddress,
         "--location-service", services.location, "--reverse-service", services.reverseIp},
        "198.51.100.7\n", 500);
    if (latency.empty()) {
        std::fprintf(stderr, "cli_bench: a streamed record did not arrive\n");
        allGood = false;
    } else {
        std::printf("\nline in to record out, 500 lines one at a time (--jobs 8): p50 %.3f ms, "
                    "p90 %.3f ms, max %.3f ms\n",
                    Percentile(latency, 0.5), Percentile(latency, 0.9), Percentile(latency, 1.0));
    }

    // A million targets streamed from standard input, the name service down.
    const std::string million = (folder / "million").string();
    {
        std::ofstream list(million);
        for (int i = 0; i < 1'000'000; ++i)
            list << "host-" << i << ".stream.test\n";
    }
    const Measured streamed =
        Measure({PINPOST_CLI_PATH, "--json", "--jobs", "8", "--name-service", "http://127.0.0.1:1"},
                million, output);
    const std::size_t streamedRecords = CountLines(output, "\"target\"");
    std::printf("1,000,000 targets streamed (--json --jobs 8, name service down): %.2f s, "
                "%zu records, peak RSS %ld KiB\n",
                streamed.seconds, streamedRecords, streamed.peakKiB);
    if (streamed.status != 1 || streamedRecords != 1'000'000) {
        std::fprintf(stderr, "cli_bench: streaming: status %d, %zu records\n", streamed.status,
                     streamedRecords);
        allGood = false;
    }

    std::printf("\npinpostd's peak RSS over the run: %ld KiB\n",
                pinpost::bench::PeakResidentKiB(daemon->Pid()));
    return allGood ? 0 : 1;
}
