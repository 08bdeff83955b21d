// Loads and attacks pinpostd's services on loopback and, beside them, nginx serving a page of
// the same size, and prints the figures side by side: wrk on kept connections; a well-behaved
// client's fresh requests while 1,000 idle and 64 slowloris connections are held open (and,
// for pinpostd, while 64 slow uploads run); many ranges; a burst of connects; memory. Then a
// good name look-up beside 64 look-ups of names the name server never answers, and the page of
// an address holding 1,000,000 names under a burst of clients that ask and go and under clients
// that never read, beside nginx serving the same page.
// Every phase is bounded in time and count. Run it on an otherwise quiet machine: figures on a
// shared one are noisy.

#include "Attackers.h"
#include "Crowds.h"
#include "GoodClient.h"
#include "HostileClient.h"
#include "LocalDaemon.h"
#include "LocalNginx.h"
#include "PollRetrying.h"
#include "ProcessMemory.h"
#include "ScriptedNameServer.h"
#include "Wrk.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace pinpost::bench;
using pinpost::testsupport::LocalDaemon;
using pinpost::testsupport::LocalNginx;
using Clock = std::chrono::steady_clock;

constexpr int kWrkSeconds = 5;
constexpr int kIdle = 1000;
constexpr int kSlow = 64;
constexpr int kFreshRequests = 300;
constexpr auto kFreshSpacing = 30ms;
constexpr auto kAttackSettle = 3s; // idle and slow connections take hold before the good client
constexpr int kBurst = 1000;

struct Target {
    std::string name;
    std::string host;
    int port = 0;
    pid_t pid = 0;
    std::string path; // of a GET the target answers with its page
};

std::string Get(const Target& target) {
    return "GET " + target.path + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
}

std::string PostForm(const std::string& name = "localhost") {
    const std::string form = "--b\r\nContent-Disposition: form-data; name=\"DOMAINNAME\"\r\n\r\n" +
                             name + "\r\n--b--\r\n";
    return "POST /hostname-ip HTTP/1.1\r\nHost: localhost\r\nContent-Type: multipart/form-data; "
           "boundary=b\r\nContent-Length: " +
           std::to_string(form.size()) + "\r\n\r\n" + form;
}

// A look-up of a name the bench's name server never answers.
std::string SlowLookup(int i) {
    return PostForm("slow" + std::to_string(i) + ".pinpost.test");
}

std::vector<std::string> AttackSources() {
    std::vector<std::string> sources;
    for (int i = 1; i <= 16; ++i)
        sources.push_back("127.0.1." + std::to_string(i));
    return sources;
}

void Row(const std::string& what, const std::string& ours, const std::string& nginx) {
    std::printf("%-62s %16s %16s\n", what.c_str(), ours.c_str(), nginx.c_str());
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Fresh(const FreshRequests& fresh) {
    return Format("%.2f", Percentile(fresh.milliseconds, 0.5)) + " / " +
           Format("%.2f", Percentile(fresh.milliseconds, 0.99));
}

struct UnderAttack {
    FreshRequests fresh;
    int held = 0;
    int connects = 0;
    long largestKiB = 0;
};

// The good client's fresh requests while `plan` runs against the same target.
UnderAttack AskWhileAttacked(const Target& target, AttackPlan plan, const std::string& request) {
    UnderAttack result;
    ResidentSampler memory(target.pid);
    Attackers attackers(std::move(plan));
    std::this_thread::sleep_for(kAttackSettle);
    result.fresh = AskFresh(target.host, target.port, request, kFreshRequests, kFreshSpacing);
    result.held = attackers.Open();
    attackers.Stop();
    result.connects = attackers.Connects();
    result.largestKiB = memory.LargestKiB();
    return result;
}

UnderAttack IdleAndSlowloris(const Target& target, std::vector<std::string> sources) {
    AttackPlan plan;
    plan.host = target.host;
    plan.port = target.port;
    plan.sources = std::move(sources);
    plan.idle = kIdle;
    plan.trickling = kSlow;
    plan.prefix = "GET " + target.path + " HTTP/1.1\r\nHost: localhost\r\n";
    plan.drip = "X-a: b\r\n";
    return AskWhileAttacked(target, plan, Get(target));
}

// Answers of status 200 to `kBurst` connects made at once from `sources` in turn, each then
// sending a request.
std::pair<int, double> Burst(const Target& target, const std::vector<std::string>& sources) {
    const auto start = Clock::now();
    std::vector<int> clients;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(target.port));
    inet_pton(AF_INET, target.host.c_str(), &peer.sin_addr);
    for (int i = 0; i < kBurst; ++i) {
        clients.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, sources[static_cast<std::size_t>(i) % sources.size()].c_str(),
                  &local.sin_addr);
        bind(clients.back(), reinterpret_cast<const sockaddr*>(&local), sizeof local);
        connect(clients.back(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    }
    const std::string request = Get(target);
    const auto deadline = Clock::now() + 10s;
    for (const int fd : clients)
        if (pinpost::WaitUntil(fd, POLLOUT, deadline))
            send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    const int answered = pinpost::testsupport::CountAnswered(clients, deadline);
    return {answered, std::chrono::duration<double, std::milli>(Clock::now() - start).count()};
}

// The status and body size of the answer to a request of 1,160 ranges.
std::string RangeAnswer(const Target& target, std::size_t pageBytes) {
    std::string ranges = "bytes=0-0";
    for (int i = 1; i < 1160; ++i) {
        ranges += "," + std::to_string(i % static_cast<int>(pageBytes / 2)) + "-" +
                  std::to_string(i % static_cast<int>(pageBytes / 2) + pageBytes / 2);
    }
    const std::string request =
        "GET " + target.path + " HTTP/1.1\r\nHost: localhost\r\nRange: " + ranges + "\r\n\r\n";
    const std::string answer = AskOnce(target.host, target.port, request, 10s);
    const std::size_t headEnd = answer.find("\r\n\r\n");
    if (headEnd == std::string::npos || answer.size() < 12)
        return "no answer";
    return answer.substr(9, 3) + ", " + std::to_string(answer.size() - headEnd - 4) + " B";
}

std::string Mebibytes(long kib) {
    return Format("%.1f MiB", static_cast<double>(kib) / 1024);
}

void FreshRows(const FreshRequests& ours, const FreshRequests& theirs, int count) {
    Row("  fresh requests p50 / p99 (ms)", Fresh(ours), Fresh(theirs));
    Row("  fresh requests max (ms)", Format("%.2f", Percentile(ours.milliseconds, 1)),
        Format("%.2f", Percentile(theirs.milliseconds, 1)));
    Row("  fresh requests failed of " + std::to_string(count), std::to_string(ours.failed),
        std::to_string(theirs.failed));
}

constexpr int kThirdParty = 100;
constexpr auto kThirdPartySpacing = 20ms;

// A third party's fresh requests while `kBurst` clients ask for the page and go at once.
FreshRequests DuringSendAndClose(const Target& target) {
    std::thread burst(
        [&] { SendAndClose(target.host, target.port, AttackSources(), Get(target), kBurst); });
    std::this_thread::sleep_for(50ms);
    FreshRequests fresh =
        AskFresh(target.host, target.port, Get(target), kThirdParty, kThirdPartySpacing, 10s);
    burst.join();
    std::this_thread::sleep_for(1s); // what is left of the burst drains
    return fresh;
}

// A third party's fresh requests while `kIdle` clients have asked for the page and never read.
std::pair<FreshRequests, long> DuringNeverReading(const Target& target) {
    ResidentSampler memory(target.pid);
    const std::vector<int> stalled =
        OpenNeverReading(target.host, target.port, AttackSources(), Get(target), kIdle);
    std::this_thread::sleep_for(1s);
    FreshRequests fresh =
        AskFresh(target.host, target.port, Get(target), kThirdParty, kThirdPartySpacing, 10s);
    const long largest = memory.LargestKiB();
    for (const int fd : stalled)
        close(fd);
    std::this_thread::sleep_for(1s);
    return {std::move(fresh), largest};
}

// 1,000,000 names at 192.0.2.1, as JSON lines for `pinpostd import`: the 1,000 seen last (the
// ones its page lists) as long as a host name may be, 253 bytes ("h999000." and four labels of
// 57 bytes before "crowd.example"), so that the page is about 540 KB. A name one byte longer is
// no host name: the import drops it and the page lists the short names seen before.
void WriteCrowdedAddress(const std::string& path) {
    std::ofstream out(path);
    const std::string padding(57, 'x');
    for (int i = 0; i < 1000000; ++i) {
        out << "{\"timestamp\":\"" << 1600000000 + i << "\",\"name\":\"h" << i;
        if (i >= 999000)
            out << "." << padding << "." << padding << "." << padding << "." << padding;
        out << ".crowd.example\",\"type\":\"a\",\"value\":\"192.0.2.1\"}\n";
    }
}

// The reverse-IP page of an address with a million names, beside nginx serving the same bytes:
// a burst that asks and goes, and clients that never read.
void CrowdedAddress(const std::filesystem::path& folder, const std::string& hosts) {
    const std::string dataSet = (folder / "crowd.jsonl").string();
    const std::string store = (folder / "crowd.sqlite").string();
    WriteCrowdedAddress(dataSet);
    const auto importStart = Clock::now();
    if (std::system((std::string(PINPOSTD_PATH) + " import --store " + store + " " + dataSet +
                     " >/dev/null 2>&1")
                        .c_str()) != 0) {
        std::cout << "pinpostd import of the crowded address failed\n";
        return;
    }
    std::printf("\n1,000,000 names at one address imported in %.1f s\n",
                std::chrono::duration<double>(Clock::now() - importStart).count());
    const auto daemon = LocalDaemon::Start(
        PINPOSTD_PATH, {.hostsFile = hosts, .store = store, .moreOptions = {"--no-learn"}});
    if (!daemon) {
        std::cout << "pinpostd did not start with the store\n";
        return;
    }
    const Target ours{"crowd", "127.0.0.3", daemon->Startup().reversePort, daemon->Pid(),
                      "/reverse_ip/192.0.2.1"};
    const std::string answer = AskOnce(ours.host, ours.port, Get(ours), 10s);
    const std::string page = answer.substr(answer.find("\r\n\r\n") + 4);
    std::string whyNot;
    const auto nginx =
        LocalNginx::Start({{"crowd.html", page}}, "access_log off;", whyNot, 4 * kIdle);
    if (!nginx) {
        std::cout << whyNot << "\n";
        return;
    }
    const Target theirs{"nginx", "127.0.0.1", static_cast<int>(nginx->Port()), nginx->Pid(),
                        "/crowd.html"};
    std::printf("reverse-IP page of the address: %zu bytes\n", page.size());
    Row("", "pinpostd", "nginx");
    const FreshRequests oursQuiet =
        AskFresh(ours.host, ours.port, Get(ours), kThirdParty, kThirdPartySpacing, 10s);
    const FreshRequests theirsQuiet =
        AskFresh(theirs.host, theirs.port, Get(theirs), kThirdParty, kThirdPartySpacing, 10s);
    std::printf("no attack:\n");
    FreshRows(oursQuiet, theirsQuiet, kThirdParty);
    const FreshRequests oursBurst = DuringSendAndClose(ours);
    const FreshRequests theirsBurst = DuringSendAndClose(theirs);
    std::printf("%d clients send the request and close at once, 16 addresses:\n", kBurst);
    FreshRows(oursBurst, theirsBurst, kThirdParty);
    const auto [oursStalled, oursKiB] = DuringNeverReading(ours);
    const auto [theirsStalled, theirsKiB] = DuringNeverReading(theirs);
    std::printf("%d clients ask for the page and never read it, 16 addresses:\n", kIdle);
    FreshRows(oursStalled, theirsStalled, kThirdParty);
    Row("  largest RSS", Mebibytes(oursKiB), Mebibytes(theirsKiB));
    Row("peak RSS of this pinpostd over its run", Mebibytes(PeakResidentKiB(daemon->Pid())),
        Mebibytes(PeakResidentKiB(nginx->Pid())));
}

// Good look-ups (a name in the hosts file) beside 64 look-ups kept in flight of names the name
// server never answers. No peer does this; the unattacked figures are the scale.
void SlowNames(const std::string& hosts) {
    using pinpost::testsupport::ScriptedNameServer;
    const ScriptedNameServer dns(ScriptedNameServer::Mode::Answer, 0xC0000235, "slow");
    const auto daemon = LocalDaemon::Start(
        PINPOSTD_PATH,
        {.hostsFile = hosts, .resolver = true, .moreOptions = {"--resolver", dns.Servers()}});
    if (!daemon) {
        std::cout << "pinpostd did not start with a name server\n";
        return;
    }
    const int port = daemon->Startup().namePort;
    const FreshRequests quiet =
        AskFresh("127.0.0.1", port, PostForm(), kFreshRequests, kFreshSpacing);
    FreshRequests attacked;
    int sent = 0;
    {
        RequestsInFlight slow("127.0.0.1", port, AttackSources(), kSlow, SlowLookup);
        std::this_thread::sleep_for(1s);
        attacked = AskFresh("127.0.0.1", port, PostForm(), kFreshRequests, kFreshSpacing);
        sent = slow.Sent();
    }
    std::printf("\nname look-ups (hosts file) with %d look-ups in flight of names the name server "
                "never answers (%d sent, %d questions ignored):\n",
                kSlow, sent, dns.Ignored());
    Row("", "attacked", "quiet");
    FreshRows(attacked, quiet, kFreshRequests);
}

} // namespace

int main() {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    if (!LocalNginx::Installed() || std::system("wrk --version >/dev/null 2>&1") > 256) {
        std::cout << "services_bench needs nginx (nginx-light) and wrk\n";
        return 1;
    }
    const auto folder = std::filesystem::temp_directory_path() /
                        ("pinpost-services-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string hosts = (folder / "hosts").string();
    std::ofstream(hosts) << "127.0.0.1 localhost pinpost-bench-host\n";
    const std::string postScript = (folder / "post.lua").string();
    std::ofstream(postScript) << "wrk.method = \"POST\"\n"
                                 "wrk.headers[\"Content-Type\"] = \"multipart/form-data; "
                                 "boundary=b\"\nwrk.body = \"--b\\r\\nContent-Disposition: "
                                 "form-data; name=\\\"DOMAINNAME\\\"\\r\\n\\r\\nlocalhost\\r\\n"
                                 "--b--\\r\\n\"\n";

    const auto daemon = LocalDaemon::Start(PINPOSTD_PATH, {.hostsFile = hosts});
    if (!daemon) {
        std::cout << "pinpostd did not start\n";
        return 1;
    }
    const int ports[3] = {daemon->Startup().namePort, daemon->Startup().locationPort,
                          daemon->Startup().reversePort};
    const Target names{"names", "127.0.0.1", ports[0], daemon->Pid(), "/hostname-ip"};
    const Target location{"location", "127.0.0.2", ports[1], daemon->Pid(),
                          "/lookups/iplocation.asp?ipaddress=198.51.100.7"};
    const Target reverse{"reverse", "127.0.0.3", ports[2], daemon->Pid(), "/reverse_ip/127.0.0.1"};

    // nginx serves the reverse-IP page as a file, so both send the same bytes.
    const std::string answer = AskOnce(reverse.host, reverse.port, Get(reverse), 5s);
    const std::string page = answer.substr(answer.find("\r\n\r\n") + 4);
    std::string whyNot;
    const auto nginx =
        LocalNginx::Start({{"page.html", page}}, "access_log off;", whyNot, 4 * kIdle);
    if (!nginx) {
        std::cout << whyNot << "\n";
        return 1;
    }
    const Target anchor{"nginx", "127.0.0.1", static_cast<int>(nginx->Port()), nginx->Pid(),
                        "/page.html"};
    const auto url = [](const Target& t) {
        return "http://" + t.host + ":" + std::to_string(t.port) + t.path;
    };

    std::printf("pinpostd and nginx on loopback, %zu-byte page; wrk runs %d s each\n", page.size(),
                kWrkSeconds);
    std::fflush(stdout);
    [[maybe_unused]] const int load = std::system("uptime");
    std::printf("\n");
    Row("", "pinpostd", "nginx");

    const WrkFigures oursOne = RunWrk(url(reverse), 1, kWrkSeconds);
    const WrkFigures nginxOne = RunWrk(url(anchor), 1, kWrkSeconds);
    Row("1 kept connection: p50 latency (ms)", Format("%.3f", oursOne.p50Milliseconds),
        Format("%.3f", nginxOne.p50Milliseconds));
    Row("1 kept connection: requests/s", Format("%.0f", oursOne.requestsPerSecond),
        Format("%.0f", nginxOne.requestsPerSecond));

    const WrkFigures nginxMany = RunWrk(url(anchor), 16, kWrkSeconds);
    for (const auto& [target, script] :
         {std::pair{&names, postScript}, std::pair{&location, std::string()},
          std::pair{&reverse, std::string()}}) {
        const WrkFigures many = RunWrk(url(*target), 16, kWrkSeconds, script);
        Row("16 connections: requests/s, " + target->name + " (errors)",
            Format("%.0f", many.requestsPerSecond) + " (" + std::to_string(many.errors) + ")",
            target == &reverse ? Format("%.0f", nginxMany.requestsPerSecond) + " (" +
                                     std::to_string(nginxMany.errors) + ")"
                               : "-");
    }

    for (const auto& [from, sources] :
         {std::pair{std::string(", 16 addresses"), AttackSources()},
          std::pair{std::string(", 2 addresses"),
                    std::vector<std::string>{"127.0.1.1", "127.0.1.2"}},
          std::pair{std::string(", the good client's address"),
                    std::vector<std::string>{"127.0.0.1"}}}) {
        const UnderAttack oursHeld = IdleAndSlowloris(reverse, sources);
        const UnderAttack nginxHeld = IdleAndSlowloris(anchor, sources);
        std::printf("%d idle + %d slowloris held open and reopened%s:\n", kIdle, kSlow,
                    from.c_str());
        Row("  fresh requests p50 / p99 (ms)", Fresh(oursHeld.fresh), Fresh(nginxHeld.fresh));
        Row("  fresh requests max (ms)", Format("%.2f", Percentile(oursHeld.fresh.milliseconds, 1)),
            Format("%.2f", Percentile(nginxHeld.fresh.milliseconds, 1)));
        Row("  fresh requests failed of " + std::to_string(kFreshRequests),
            std::to_string(oursHeld.fresh.failed), std::to_string(nginxHeld.fresh.failed));
        Row("  attack connections held at end / made",
            std::to_string(oursHeld.held) + " / " + std::to_string(oursHeld.connects),
            std::to_string(nginxHeld.held) + " / " + std::to_string(nginxHeld.connects));
        Row("  largest RSS", Mebibytes(oursHeld.largestKiB), Mebibytes(nginxHeld.largestKiB));
    }

    AttackPlan slowBodies;
    slowBodies.host = names.host;
    slowBodies.port = names.port;
    slowBodies.sources = AttackSources();
    slowBodies.trickling = kSlow;
    slowBodies.prefix = "POST /hostname-ip HTTP/1.1\r\nHost: localhost\r\nContent-Type: "
                        "multipart/form-data; boundary=b\r\nContent-Length: 16000\r\n\r\n";
    slowBodies.drip = "x";
    const UnderAttack oursBodies = AskWhileAttacked(names, slowBodies, PostForm());
    std::printf("%d slow uploads held open and reopened, 16 addresses:\n", kSlow);
    Row("  fresh requests p50 / p99 (ms)", Fresh(oursBodies.fresh), "-");
    Row("  fresh requests max (ms)", Format("%.2f", Percentile(oursBodies.fresh.milliseconds, 1)),
        "-");
    Row("  fresh requests failed of " + std::to_string(kFreshRequests),
        std::to_string(oursBodies.fresh.failed), "-");
    Row("  largest RSS", Mebibytes(oursBodies.largestKiB), "-");

    Row("Range of 1,160 ranges: status, body (page " + std::to_string(page.size()) + " B)",
        RangeAnswer(reverse, page.size()), RangeAnswer(anchor, page.size()));

    for (const auto& [from, sources] :
         {std::pair{std::string("16 addresses"), AttackSources()},
          std::pair{std::string("1 address"), std::vector<std::string>{"127.0.0.1"}}}) {
        const auto [ours, oursMs] = Burst(reverse, sources);
        const auto [theirs, theirsMs] = Burst(anchor, sources);
        const std::string burst = "burst of " + std::to_string(kBurst) + " connects from " + from;
        Row(burst + ": answered 200", std::to_string(ours), std::to_string(theirs));
        Row(burst + ": all done in (ms)", Format("%.1f", oursMs), Format("%.1f", theirsMs));
        std::this_thread::sleep_for(1s); // the refused and answered connections close
    }

    Row("peak RSS over the whole run", Mebibytes(PeakResidentKiB(daemon->Pid())),
        Mebibytes(PeakResidentKiB(nginx->Pid())));
    SlowNames(hosts);
    CrowdedAddress(folder, hosts);
    std::fflush(stdout);
    [[maybe_unused]] const int loadAtEnd = std::system("uptime");
    std::filesystem::remove_all(folder);
    return 0;
}
