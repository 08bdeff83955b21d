// --extract: the addresses in free text (logs, mail headers), whole addresses only.

#include "AddressExtractor.h"

#include "LineReader.h"
#include "TargetSource.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace pinpost::cli {
namespace {

// Checks the steps that turn input into lookup targets: FindAddresses on fixed texts,
// SeenAddresses on repeats, and TargetSource and LineReader on a real pipe. A table row passes
// only if the whole list matches in order, so an extra address fails it as a missing one does. The
// pipe tests write and read on one thread, so what they write must fit the pipe's buffer, and the
// writing end must be closed before a test expects the end of input.
struct ExtractCase {
    const char* name;
    std::string text;
    // In order of appearance and as FindAddresses spells them, not as the text does:
    // 2001:DB8:0:0:0:0:0:1 is expected as 2001:db8::1, and fe80::1%eth0 without its zone. Repeats
    // stay in the list.
    std::vector<std::string> addresses;
};

const ExtractCase kTexts[] = {
    {"AccessLogLine",
     R"(203.0.113.9 - - [16/Dec/2026:10:20:30 +0000] "GET / HTTP/1.1" 200 512 "-" "curl/7.88")",
     {"203.0.113.9"}},
    {"MailHeader",
     "Received: from mx.example ([198.51.100.7]) by [2001:db8::25] with ESMTP",
     {"198.51.100.7", "2001:db8::25"}},
    {"FirewallLog",
     "SRC=10.0.0.1 DST=10.0.0.2 SPT=443 src=fe80::1%eth0",
     {"10.0.0.1", "10.0.0.2", "fe80::1"}},
    {"PortsAfterAddresses",
     "1.2.3.4:80 [2001:db8::1]:443 2001:DB8:0:0:0:0:0:1",
     {"1.2.3.4", "2001:db8::1", "2001:db8::1"}},
    {"EndOfSentence",
     "Blocked 192.0.2.1. Then 192.0.2.2, 192.0.2.3;",
     {"192.0.2.1", "192.0.2.2", "192.0.2.3"}},
    {"EmbeddedIpv4InIpv6", "::ffff:192.0.2.128", {"::ffff:192.0.2.128"}},
    {"PartsOfLongerNumbersAreNot", "1.2.3.4.5 11.2.3.4.5.6 256.1.1.1 1.2.3 01.2.3.4", {}},
    {"PartsOfWordsAreNot", "x1.2.3.4 1.2.3.4a v10.0.0.1 a_1.2.3.4 abc::1x", {}},
    {"TimesVersionsAndMacsAreNot", "10:20:30 00:1a:2b:3c:4d:5e 12:34 :: add::bed", {}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExtractCase.
void PrintTo(const ExtractCase& c, std::ostream* out) {
    *out << c.name;
}

class Extract : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(Extract, FindsWholeAddressesOnly) {
    EXPECT_EQ(FindAddresses(GetParam().text), GetParam().addresses);
}

INSTANTIATE_TEST_SUITE_P(Texts, Extract, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SeenAddresses, OnceEachWhateverTheSpelling) {
    SeenAddresses seen;
    EXPECT_TRUE(seen.FirstTime("192.0.2.1"));
    EXPECT_FALSE(seen.FirstTime("192.0.2.1"));
    EXPECT_TRUE(seen.FirstTime("2001:db8::1"));
    EXPECT_FALSE(seen.FirstTime("2001:db8::1"));
    EXPECT_TRUE(seen.FirstTime("192.0.2.2"));
}

// Standard input through a pipe the test writes.
class Pipe {
public:
    Pipe() { EXPECT_EQ(::pipe(m_fds), 0); }
    ~Pipe() {
        ::close(m_fds[0]);
        CloseWriting();
    }
    int ReadEnd() const { return m_fds[0]; }
    void Write(const std::string& text) {
        EXPECT_EQ(::write(m_fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // May be called more than once: the -1 keeps the destructor from closing a descriptor number
    // that has since been reused.
    void CloseWriting() {
        if (m_fds[1] >= 0)
            ::close(m_fds[1]);
        m_fds[1] = -1;
    }

private:
    int m_fds[2] = {-1, -1};
};

TEST(TargetSource, LinesSkipBlanksAndCommentsAndComeAsTheyArrive) {
    Pipe input;
    TargetSource source({"first", "-", "last"}, input.ReadEnd(), false);
    EXPECT_EQ(source.Next(), "first");
    // The pipe stays open: a complete line is handed out without waiting for more.
    input.Write("\n  # a comment\n\t\r\n  one.test \r\n");
    EXPECT_EQ(source.Next(), "one.test");
    input.Write("#two.test\ntwo.test\n3.test");
    // 3.test has no LF, so only the end of input completes it; with the pipe still open the read
    // would block.
    input.CloseWriting();
    EXPECT_EQ(source.Next(), "two.test");
    EXPECT_EQ(source.Next(), "3.test"); // the last line needs no LF
    EXPECT_EQ(source.Next(), "last");
    EXPECT_EQ(source.Next(), std::nullopt);
    // Asked again after the end, the source still answers nullopt.
    EXPECT_EQ(source.Next(), std::nullopt);
}

TEST(TargetSource, ExtractLooksUpEachAddressOnce) {
    Pipe input;
    input.Write("a 192.0.2.1 b 192.0.2.2\n# 192.0.2.3 counts: it is text\n192.0.2.1 again\n");
    input.CloseWriting();
    TargetSource source({}, input.ReadEnd(), true);
    EXPECT_EQ(source.Next(), "192.0.2.1");
    EXPECT_EQ(source.Next(), "192.0.2.2");
    EXPECT_EQ(source.Next(), "192.0.2.3");
    EXPECT_EQ(source.Next(), std::nullopt);
}

TEST(LineReader, LongLinesComeInBoundedPieces) {
    Pipe input;
    input.Write(std::string(10, 'x') + "\nyy\n");
    input.CloseWriting();
    // With a limit of 4, ten bytes come as 4, 4 and 2. The LF after the last piece yields no empty
    // line, and yy starts afresh.
    LineReader reader(input.ReadEnd(), 4);
    EXPECT_EQ(reader.Next(), "xxxx");
    EXPECT_EQ(reader.Next(), "xxxx");
    EXPECT_EQ(reader.Next(), "xx");
    EXPECT_EQ(reader.Next(), "yy");
    EXPECT_EQ(reader.Next(), std::nullopt);
}

} // namespace
} // namespace pinpost::cli
