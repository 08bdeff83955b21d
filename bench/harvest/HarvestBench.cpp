// pinpostd harvest against adnshost (Debian's adns-tools) resolving the same list through the
// same NSD in the same run: names per second. NSD serves a generated zone on port 53 of
// 127.0.83.53 (adns asks port 53 only), its rate limiting off; one name in twenty is not in
// the zone (NXDOMAIN). Both ask A and AAAA for each name, about as many names in flight:
// pinpostd with no rate limit and its default 96 names in flight, given explicitly; adnshost in
// its asynchronous pipe mode, fed by this program a name for each answer that comes back, so
// that it too keeps 96 in flight. (Given the whole list at once, adnshost puts every query in
// flight and most are dropped: that run is shown last, for scale.)
//
//   harvest_bench [names] [--no-scale]
//       (default 100,000 names; --no-scale leaves out the last run, which takes a minute; the
//       work folder is $TMPDIR or /tmp)

#include "ChildProcess.h"
#include "LocalDns.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace pinpost;
using namespace std::chrono_literals;

namespace {

constexpr const char* kAddress = "127.0.83.53";
constexpr const char* kWatchedSocket = "3553007F:0035"; // kAddress, port 53

struct Timed {
    int status = -1;
    double seconds = 0;
    std::string output;
    double cpuSeconds = 0; // user and system time of the program
};

// User and system time of the children ended so far.
double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Datagrams this machine dropped so far because a socket's receive buffer was full (the
// RcvbufErrors of /proc/net/snmp's Udp lines), or -1 where it cannot be read. A query or answer
// lost so is asked again only after the first try's timeout (2 s for both programs), which can
// make one run an outlier: each run says how many were lost meanwhile.
long long UdpReceiveBufferDrops() {
    std::ifstream snmp("/proc/net/snmp");
    std::string names, values;
    while (std::getline(snmp, names)) {
        if (names.rfind("Udp: ", 0) != 0 || !std::getline(snmp, values))
            continue;
        std::istringstream nameFields(names), valueFields(values);
        std::string name, value;
        while (nameFields >> name && valueFields >> value)
            if (name == "RcvbufErrors")
                return std::stoll(value);
    }
    return -1;
}

// "; N datagrams dropped ..." for the drops between `before` and now, or nothing when unknown.
std::string DropsSince(long long before) {
    const long long now = UdpReceiveBufferDrops();
    if (before < 0 || now < 0)
        return {};
    return "; " + std::to_string(now - before) +
           " datagrams dropped by full receive buffers meanwhile";
}

// NSD's own socket, watched while a program runs: how much waits in its receive buffer at most
// (sampled every millisecond, so a shorter peak may be missed), and how many datagrams it
// dropped for a full buffer (the drops column of /proc/net/udp, for that socket alone). A full
// buffer is what loses a query. Started unprivileged, this NSD cannot force the 1 MiB buffer it
// asks for and keeps the system's default (212,992 bytes here: about 256 small queries at 832
// bytes each, less what the kernel has yet to credit back for queries already read); an NSD
// started as root, as a system's is, gets it.
class ServerQueueWatch {
public:
    explicit ServerQueueWatch(std::string localAddress) : m_local(std::move(localAddress)) {
        Read(m_dropsBefore);
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                long long drops = 0;
                const long long queued = Read(drops);
                m_mostQueued = std::max(m_mostQueued, queued);
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    ~ServerQueueWatch() { Stop(); }
    ServerQueueWatch(const ServerQueueWatch&) = delete;
    ServerQueueWatch& operator=(const ServerQueueWatch&) = delete;

    // "NSD's socket: at most N bytes queued, N datagrams dropped"
    std::string Stop() {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
        }
        long long drops = 0;
        if (Read(drops) < 0 || m_dropsBefore < 0)
            return {};
        return "NSD's socket: at most " + std::to_string(m_mostQueued) + " bytes queued, " +
               std::to_string(drops - m_dropsBefore) + " datagrams dropped";
    }

private:
    // The bytes queued on the socket, and its drops so far; -1 when it is not found.
    long long Read(long long& drops) const {
        std::ifstream table("/proc/net/udp");
        std::string line;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues;
            if (!(fields >> slot >> local >> remote >> state >> queues) || local != m_local)
                continue;
            std::string field, last;
            while (fields >> field)
                last = field;
            drops = std::stoll(last);
            return std::stoll(queues.substr(queues.find(':') + 1), nullptr, 16);
        }
        drops = -1;
        return -1;
    }

    std::string m_local; // as /proc/net/udp writes it: "3553007F:0035"
    long long m_dropsBefore = -1;
    long long m_mostQueued = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

Timed TimeRun(const std::vector<std::string>& argv, const std::string& input = {}) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuBefore = ChildrenCpuSeconds();
    const auto result = testsupport::RunChildWithInput(argv, input, 1800s);
    return {result.status,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            result.output, ChildrenCpuSeconds() - cpuBefore};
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

constexpr std::size_t kInFlight = 96; // pinpostd harvest's default

// adnshost in pipe mode, kept at `inFlight` names in flight: the first names at once, then one
// more each time an answer's first line ("ID NRRS STATUSTYPE ...", then NRRS record lines)
// comes back. The time from start to the last answer, and the count of each status type.
struct Fed {
    double seconds = 0;
    std::size_t answers = 0;
    std::map<std::string, std::size_t> statuses;
    int status = -1;
    double cpuSeconds = 0; // user and system time of adnshost
};

Fed FeedAdnshost(const std::vector<std::string>& argv, const std::vector<std::string>& names,
                 std::size_t inFlight) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0)
        return {};
    const auto start = std::chrono::steady_clock::now();
    const double cpuBefore = ChildrenCpuSeconds();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        for (const int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            close(fd);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    signal(SIGPIPE, SIG_IGN);

    Fed fed;
    std::size_t sent = 0;
    std::string pending; // names written in one go
    const auto queue = [&](std::size_t count) {
        for (; count > 0 && sent < names.size(); --count)
            pending += names[sent++] + "\n";
    };
    queue(inFlight);
    std::string buffer;
    std::size_t recordsLeft = 0;
    bool inputOpen = true;
    for (;;) {
        // The end of the list is told by closing its pipe once all is written.
        if (inputOpen && pending.empty() && sent == names.size()) {
            close(toChild[1]);
            inputOpen = false;
        }
        pollfd entries[2] = {{fromChild[0], POLLIN, 0}, {toChild[1], POLLOUT, 0}};
        const nfds_t count = inputOpen && !pending.empty() ? 2 : 1;
        if (poll(entries, count, 30000) <= 0)
            break;
        if (count == 2 && (entries[1].revents & (POLLOUT | POLLERR))) {
            const ssize_t wrote = write(toChild[1], pending.data(), pending.size());
            if (wrote < 0)
                break;
            pending.erase(0, static_cast<std::size_t>(wrote));
        }
        if (entries[0].revents & (POLLIN | POLLHUP)) {
            char chunk[65536];
            const ssize_t got = read(fromChild[0], chunk, sizeof chunk);
            if (got <= 0)
                break;
            buffer.append(chunk, static_cast<std::size_t>(got));
            std::size_t lineStart = 0;
            for (std::size_t end; (end = buffer.find('\n', lineStart)) != std::string::npos;
                 lineStart = end + 1) {
                if (recordsLeft > 0) {
                    --recordsLeft;
                    continue;
                }
                std::istringstream fields(buffer.substr(lineStart, end - lineStart));
                std::string id, status;
                std::size_t records = 0;
                if (!(fields >> id >> records >> status))
                    continue;
                recordsLeft = records;
                ++fed.answers;
                ++fed.statuses[status];
                queue(1);
            }
            buffer.erase(0, lineStart);
        }
    }
    if (inputOpen)
        close(toChild[1]);
    close(fromChild[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    fed.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    fed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fed.cpuSeconds = ChildrenCpuSeconds() - cpuBefore;
    return fed;
}

std::string Counts(const std::map<std::string, std::size_t>& counts) {
    std::string text;
    for (const auto& [status, count] : counts)
        text += (text.empty() ? "" : ", ") + status + " " + std::to_string(count);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const unsigned names = argc > 1 ? static_cast<unsigned>(std::stoul(argv[1])) : 100000;
    const bool scale = !(argc > 2 && std::string(argv[2]) == "--no-scale");
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder =
        std::string(tmp ? tmp : "/tmp") + "/pinpost-harvest-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);

    std::string zone = "$ORIGIN example.\n$TTL 300\n@ IN SOA ns.example. admin.example. 1 3600 "
                       "600 86400 300\n@ IN NS ns.example.\nns IN A 127.0.0.1\n";
    std::string list;
    std::vector<std::string> listed;
    for (unsigned i = 0; i < names; ++i) {
        const std::string name = "n" + std::to_string(i);
        if (i % 20 != 19) {
            zone += name + " IN A 10." + std::to_string(i >> 16) + "." +
                    std::to_string((i >> 8) & 255) + "." + std::to_string(i & 255) + "\n";
        }
        listed.push_back(name + ".example");
        list += listed.back() + "\n";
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

    const std::vector<std::string> adnshost = {"/usr/bin/adnshost",
                                               "--config",
                                               std::string("nameserver ") + kAddress,
                                               "--asynch",
                                               "--pipe",
                                               "-t",
                                               "addr",
                                               "-Vq"};
    // Two rounds, the second in the other order, so that neither always goes first; each
    // harvest into a store of its own.
    double oursSeconds = 0, theirsSeconds = 0;
    bool allAnswered = true;
    for (int round = 0; round < 2; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const long long dropsBefore = UdpReceiveBufferDrops();
            ServerQueueWatch watch(kWatchedSocket);
            if ((turn == 0) == (round == 0)) {
                const Timed ours = TimeRun({PINPOSTD_PATH, "harvest", "--store",
                                            folder + "/pdns-" + std::to_string(round) + ".sqlite",
                                            "--server", kAddress, "--rate", "0", "--in-flight",
                                            std::to_string(kInFlight), listPath});
                oursSeconds += ours.seconds;
                allAnswered = allAnswered && ours.status == 0;
                std::printf("  pinpostd harvest: %.2f s, %.0f names/s, %.2f s of CPU%s%s\n    %s",
                            ours.seconds, names / ours.seconds, ours.cpuSeconds,
                            ours.status == 0 ? "" : " (FAILED)", DropsSince(dropsBefore).c_str(),
                            ours.output.c_str());
                std::printf("    %s\n", watch.Stop().c_str());
            } else {
                const Fed fed = FeedAdnshost(adnshost, listed, kInFlight);
                theirsSeconds += fed.seconds;
                // Its exit status is 6 when a name does not exist (a permanent failure).
                std::printf("  adnshost --asynch --pipe -t addr, %zu names in flight: %.2f s, "
                            "%.0f names/s, %.2f s of CPU, exit status %d; answers: %s%s\n",
                            kInFlight, fed.seconds, names / fed.seconds, fed.cpuSeconds, fed.status,
                            Counts(fed.statuses).c_str(), DropsSince(dropsBefore).c_str());
                std::printf("    %s\n", watch.Stop().c_str());
            }
        }
    }
    std::printf("  ratio over both rounds: pinpostd harvest is %.2fx adnshost's names/s, both %zu "
                "in flight\n",
                theirsSeconds / oursSeconds, kInFlight);

    if (!scale) {
        std::filesystem::remove_all(folder);
        return allAnswered ? 0 : 1;
    }
    const Timed adns = TimeRun(adnshost, list);
    std::printf("  for scale, adnshost given the whole list at once: %.2f s, %.0f names/s, exit "
                "status %d; answers: %s\n",
                adns.seconds, names / adns.seconds, adns.status, StatusCounts(adns.output).c_str());
    std::filesystem::remove_all(folder);
    return allAnswered ? 0 : 1;
}
