// Input that streams: a target is looked up as soon as its line arrives and its record leaves
// at once; memory stays bounded however long the input and however large the pages.

#include "ChildProcess.h"
#include "Loopback.h"
#include "Pages.h"
#include "ScriptedPeer.h"
#include "ServiceExchange.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pinpost::cli {
namespace {

// AddressSanitizer keeps freed memory in quarantine and adds its shadow memory, so a sanitized
// program's resident memory is no measure of its own: the bounds hold in the other builds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryIsTheProgramsOwn = false;
#else
constexpr bool kResidentMemoryIsTheProgramsOwn = true;
#endif

using namespace std::chrono_literals;
using testsupport::HttpResponse;
using testsupport::ScriptedPeer;

// The three services for any target: its address, a city, and `reverseBody` as the reverse page.
ScriptedPeer::Responder Services(std::string reverseBody) {
    return [reverseBody = std::move(reverseBody)](const std::string& head) {
        if (head.starts_with("POST /hostname-ip "))
            return HttpResponse("HTTP/1.1 200 OK", "Lookup IP Address: <a href=x>192.0.2.1</a>\n");
        if (head.starts_with("GET /lookups/"))
            return HttpResponse("HTTP/1.1 200 OK",
                                "<tr><td>City</td><td align=left><b>T&amp;C</b></td></tr>\n");
        return HttpResponse("HTTP/1.1 200 OK", reverseBody);
    };
}

// pinpost with a pipe for its standard input and one for its standard output.
class Streamed {
public:
    explicit Streamed(const std::vector<std::string>& argv) {
        int in[2];
        int out[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
            for (int fd : {in[0], in[1], out[0], out[1], null})
                ::close(fd);
            std::vector<char*> args;
            for (const auto& arg : argv)
                args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~Streamed() {
        CloseInput();
        ::close(m_out);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    void Send(const std::string& text) {
        EXPECT_EQ(::write(m_in, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void CloseInput() {
        if (m_in >= 0)
            ::close(m_in);
        m_in = -1;
    }
    // The next line of output within `timeout`, or nothing.
    std::optional<std::string> Line(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            if (const std::size_t lf = m_buffer.find('\n'); lf != std::string::npos) {
                std::string line = m_buffer.substr(0, lf);
                m_buffer.erase(0, lf + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{m_out, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char chunk[4096];
            const ssize_t got = ::read(m_out, chunk, sizeof chunk);
            if (got <= 0)
                return std::nullopt;
            m_buffer.append(chunk, static_cast<std::size_t>(got));
        }
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};

TEST(Streaming, EachRecordLeavesBeforeTheNextLineArrives) {
    ScriptedPeer services(Services("<a href=\"/whois/a.test\">Whois</a>\n"));
    for (const char* jobs : {"1", "4"}) {
        Streamed pinpost({PINPOST_CLI_PATH, "-f", "target,city,hosts", "--jobs", jobs,
                          "--name-service", services.BaseUrl(), "--location-service",
                          services.BaseUrl(), "--reverse-service", services.BaseUrl()});
        pinpost.Send("first.test\n");
        EXPECT_EQ(pinpost.Line(20s), "first.test\tT&C\ta.test") << "--jobs " << jobs;
        pinpost.Send("# not a target\n\nsecond.test\n");
        EXPECT_EQ(pinpost.Line(20s), "second.test\tT&C\ta.test") << "--jobs " << jobs;
        pinpost.CloseInput();
        EXPECT_EQ(pinpost.Line(20s), std::nullopt);
    }
}

// The reverse page pinpostd writes for an address with more names than it lists says so without
// counting them; a service that counts them is read for its count.
TEST(Streaming, ReversePageSaysHowManyMoreNames) {
    const std::string page = answers::ReverseIpPage("192.0.2.1", {"a.test", "b.test"}, true);
    EXPECT_EQ(HostsMoreOnReversePage(page), std::nullopt);
    EXPECT_EQ(HostsMoreOnReversePage(answers::ReverseIpPage("192.0.2.1", {"a.test"}, false)), 0U);
    EXPECT_EQ(HostsMoreOnReversePage("<p>Host names at 192.0.2.1: 1007</p>\r\n"
                                     "<p>and 1005 more not listed here</p>\r\n"),
              1005U);

    ScriptedPeer services(Services(page));
    const auto run = testsupport::RunChildWithInput(
        {PINPOST_CLI_PATH, "--json", "--name-service", services.BaseUrl(), "--location-service",
         services.BaseUrl(), "--reverse-service", services.BaseUrl(), "x.test"},
        "", 30s);
    const auto read = testsupport::RunChildWithInput(
        {PINPOST_JQ, "-r", "[.hosts_more, (.hosts | length), .city, .state] | @tsv"}, run.output,
        30s);
    EXPECT_EQ(read.output, "\t2\tT&C\t\n") << run.output; // hosts_more: null, more uncounted
}

// The location page pinpostd writes, and rows it may add: the command line reads them all.
TEST(LocationExtras, ReadFromTheLocationPageRows) {
    const std::string page =
        answers::LocationPage("192.0.2.1", {"Oslo", "Norway", "Oslo", "NO", "59.9127", "10.7461"});
    const LocationExtras extras = ExtrasOnLocationPage(
        page + "<tr><td>AS number</td><td align=left><b>AS2119</b></td></tr>\r\n"
               "<tr><td>AS organisation</td><td align=left><b>Telenor &amp; Co</b></td></tr>\r\n");
    EXPECT_EQ(extras.countryCode, "NO");
    EXPECT_EQ(extras.latitude, 59.9127);
    EXPECT_EQ(extras.longitude, 10.7461);
    EXPECT_EQ(extras.asn, 2119U);
    EXPECT_EQ(extras.asOrg, "Telenor & Co");

    // Without the rows, or with values that are not of their kind: nothing.
    const LocationExtras none = ExtrasOnLocationPage(
        answers::LocationPage("192.0.2.1", {"Oslo", "Norway", "Oslo", "", "north", "200"}));
    EXPECT_EQ(none.countryCode, std::nullopt);
    EXPECT_EQ(none.latitude, std::nullopt);
    EXPECT_EQ(none.longitude, std::nullopt);
    EXPECT_EQ(none.asn, std::nullopt);
    EXPECT_EQ(none.asOrg, std::nullopt);
}

struct Peak {
    int status = -1;
    long kib = 0;
};

// Runs argv with standard input from `input` and the output thrown away; its peak memory.
Peak RunForPeak(const std::vector<std::string>& argv, const std::string& input) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(input.c_str(), O_RDONLY);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(in, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    Peak peak;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) == pid) {
        peak.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        peak.kib = usage.ru_maxrss;
    }
    return peak;
}

class BoundedMemory : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(m_input); }
    std::string m_input =
        (std::filesystem::temp_directory_path() / ("pinpost-stream-" + std::to_string(::getpid())))
            .string();
};

// A million targets against a service that is down: every record is written, and neither the
// input nor the output is held. Field lines rather than JSON: the records go through the same
// queue and writer, and a debug build's JSON writer would take three times as long.
TEST_F(BoundedMemory, AMillionTargets) {
    {
        std::ofstream input(m_input);
        for (int i = 0; i < 1'000'000; ++i)
            input << "host-" << i << ".example.test\n";
    }
    testsupport::RefusingPort down;
    const Peak peak = RunForPeak({PINPOST_CLI_PATH, "-f", "target,error_kind", "--jobs", "8",
                                  "--name-service", down.BaseUrl()},
                                 m_input);
    EXPECT_EQ(peak.status, 1);
    EXPECT_TRUE(!kResidentMemoryIsTheProgramsOwn || peak.kib < 50 * 1024)
        << "peak resident memory " << peak.kib << " KiB";
}

// Pages near the 1 MiB a page may have, sixteen jobs at once: only the targets in flight and a
// few records waiting for the writer are held.
TEST_F(BoundedMemory, LargePagesWithManyJobs) {
    std::string page;
    while (page.size() < 1'000'000)
        page += "<a href=\"/whois/" + std::string(900, 'n') + std::to_string(page.size()) +
                ".test\">Whois</a>\n";
    ScriptedPeer services(Services(page));
    {
        std::ofstream input(m_input);
        for (int i = 0; i < 150; ++i)
            input << "host-" << i << ".example.test\n";
    }
    const Peak peak = RunForPeak({PINPOST_CLI_PATH, "--json", "--jobs", "16", "--name-service",
                                  services.BaseUrl(), "--location-service", services.BaseUrl(),
                                  "--reverse-service", services.BaseUrl()},
                                 m_input);
    EXPECT_EQ(peak.status, 0);
    EXPECT_TRUE(!kResidentMemoryIsTheProgramsOwn || peak.kib < 100 * 1024)
        << "peak resident memory " << peak.kib << " KiB";
}

} // namespace
} // namespace pinpost::cli
