/*
 * Checks how raw bytes from a connection are cut into requests, and two helpers that look at a
 * request's head. The framing table runs twice: once with all the bytes at hand, then with growing
 * prefixes, so a row's expected length serves both as the result and as the point before which the
 * answer must be Incomplete. Further tables check that one named header can be removed without
 * touching the body, and that only a real 100-continue expectation is recognised.
 */
#include "RequestFraming.h"

#include <gtest/gtest.h>

namespace pinpost::http {
namespace {

using Kind = RequestFrame::Kind;

// Small enough for the two overlong rows, of 320 and 344 bytes, to pass it.
constexpr std::size_t kMaxHead = 200;
// The row with Content-Length 1001 is the first value above this bound.
constexpr std::size_t kMaxBody = 1000;

struct FrameCase {
    const char* name;
    std::string received;
    Kind kind;
    // Head and body together, without pipelined bytes after them; for Overlong it is the head
    // bound. Incomplete rows carry 0, which is not compared.
    std::size_t length; // of the request, when whole
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FrameCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameRequestTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameRequestTest, Whole) {
    const RequestFrame frame = FrameRequest(GetParam().received, kMaxHead, kMaxBody);
    EXPECT_EQ(frame.kind, GetParam().kind);
    if (frame.kind == Kind::Incomplete)
        return; // no length yet
    EXPECT_EQ(frame.length, GetParam().length);
}

// As a TCP peer would split it: every shorter prefix of a request waits for more.
TEST_P(FrameRequestTest, ByteByByte) {
    // For an incomplete row the bound is one past its size, so the full text is tried too. For
    // GetWithoutBody, of length 27, the prefixes of 0 to 26 bytes are tried.
    const std::string& received = GetParam().received;
    const std::size_t whole =
        GetParam().kind == Kind::Incomplete ? received.size() + 1 : GetParam().length;
    for (std::size_t n = 0; n < whole && n <= received.size(); ++n) {
        SCOPED_TRACE(n);
        // Covers a cut inside the body as well as the head: a post whose head is whole but which
        // has 4 of its 5 body bytes must still wait.
        ASSERT_EQ(FrameRequest(received.substr(0, n), kMaxHead, kMaxBody).kind, Kind::Incomplete);
    }
}

// Has no closing blank line, so that rows can add their own headers. Their lengths count on from
// its size: "Content-Length: 5" is 17 bytes, two line ends make 21, and the body adds 5.
const std::string kPost = "POST /hostname-ip HTTP/1.1\r\nHost: x\r\n";

// Where the body length is unusable (chunked, repeated, over the bound or not a number) the
// request is Complete at the end of its head, and what follows is not counted. With two lengths
// that is 19 + 19 + 2 = 40 bytes after kPost.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameRequestTest,
    ::testing::Values(
        FrameCase{"GetWithoutBody", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", Kind::Complete, 27},
        FrameCase{"PostWithItsBody", kPost + "Content-Length: 5\r\n\r\nhello", Kind::Complete,
                  kPost.size() + 21 + 5},
        FrameCase{"PipelinedRequestIsNotPartOfIt",
                  kPost + "Content-Length: 2\r\n\r\nhiGET / HTTP/1.1\r\n\r\n", Kind::Complete,
                  kPost.size() + 21 + 2},
        FrameCase{"LengthNameInOtherCase", kPost + "content-LENGTH:  3 \r\n\r\nabc", Kind::Complete,
                  kPost.size() + 23 + 3},
        FrameCase{"BodyStillComing", kPost + "Content-Length: 10\r\n\r\nhello", Kind::Incomplete,
                  0},
        FrameCase{"HeadStillComing", "GET / HTTP/1.1\r\nHost: x\r\n", Kind::Incomplete, 0},
        FrameCase{"LineWithBareLineFeedBeforeTheEnd", "GET / HTTP/1.1\r\nX: a\n\r\n",
                  Kind::Complete, 23},
        // The request screen refuses these from the head, so their bodies are never read.
        FrameCase{"ChunkedHasNoBody",
                  kPost + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\nhello",
                  Kind::Complete, kPost.size() + 49},
        FrameCase{"TwoLengthsHaveNoBody",
                  kPost + "Content-Length: 1\r\nContent-Length: 1\r\n\r\nab", Kind::Complete,
                  kPost.size() + 40},
        FrameCase{"LengthOverTheBoundHasNoBody", kPost + "Content-Length: 1001\r\n\r\nabc",
                  Kind::Complete, kPost.size() + 24},
        FrameCase{"LengthWithJunkHasNoBody", kPost + "Content-Length: 5x\r\n\r\nhello",
                  Kind::Complete, kPost.size() + 22},
        FrameCase{"EndlessHeadIsCutAtItsBound",
                  "GET / HTTP/1.1\r\n" + std::string(300, 'a') + "\r\n\r\n", Kind::Overlong,
                  kMaxHead},
        FrameCase{"SlowlorisHeadIsCutAtItsBound",
                  "GET / HTTP/1.1\r\nX-a: b\r\n" +
                      [] {
                          std::string lines;
                          // Forty lines of 8 bytes after the first 24 make 344, with no blank line
                          // among them: many short lines meet the same bound as one long line.
                          for (int i = 0; i < 40; ++i)
                              lines += "X-b: c\r\n";
                          return lines;
                      }(),
                  Kind::Overlong, kMaxHead}),
    [](const auto& info) { return std::string(info.param.name); });

struct HeaderCase {
    const char* name;
    std::string head;
    // The expected head, with the remaining lines in their order and the blank line still there.
    std::string kept;
};

void PrintTo(const HeaderCase& c, std::ostream* out) {
    *out << c.name;
}

class WithoutRangeHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(WithoutRangeHeaderTest, Table) {
    // Looks just like the header being removed, so it would vanish if the search ran past the head
    // size given below.
    const std::string body = "Range: bytes=0-1\r\n"; // a body is never touched
    EXPECT_EQ(WithoutHeader(GetParam().head + body, GetParam().head.size(), "Range"),
              GetParam().kept + body);
}

// Names match whole and in any case, with a space allowed before the colon, and repeats all go.
// "X-Range", "Ranges" and "If-Range" merely contain the word and stay.
INSTANTIATE_TEST_SUITE_P(
    Table, WithoutRangeHeaderTest,
    ::testing::Values(
        HeaderCase{"NoRange", "GET / HTTP/1.1\r\nHost: x\r\n\r\n",
                   "GET / HTTP/1.1\r\nHost: x\r\n\r\n"},
        HeaderCase{"OneRange", "GET / HTTP/1.1\r\nRange: bytes=0-1\r\nHost: x\r\n\r\n",
                   "GET / HTTP/1.1\r\nHost: x\r\n\r\n"},
        HeaderCase{"ManyRangesInOtherCase",
                   "GET / HTTP/1.1\r\nrAnGe : bytes=0-1,2-3,4-5\r\nRANGE: bytes=9-\r\n\r\n",
                   "GET / HTTP/1.1\r\n\r\n"},
        HeaderCase{"OtherNamesKept",
                   "GET / HTTP/1.1\r\nX-Range: 1\r\nRanges: 2\r\nIf-Range: 3\r\n\r\n",
                   "GET / HTTP/1.1\r\nX-Range: 1\r\nRanges: 2\r\nIf-Range: 3\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExpectsContinueTest, OnlyTheHundredContinueExpectation) {
    EXPECT_TRUE(ExpectsContinue("POST / HTTP/1.1\r\nExpect: 100-continue\r\n\r\n"));
    // Case, a missing space after the colon and a trailing space make no difference.
    EXPECT_TRUE(ExpectsContinue("POST / HTTP/1.1\r\nexpect:100-Continue \r\n\r\n"));
    EXPECT_FALSE(ExpectsContinue("POST / HTTP/1.1\r\nExpect: 200-ok\r\n\r\n"));
    // The name has to match whole, not just at its end.
    EXPECT_FALSE(ExpectsContinue("POST / HTTP/1.1\r\nX-Expect: 100-continue\r\n\r\n"));
    // The first line is the request line, never a header.
    EXPECT_FALSE(ExpectsContinue("Expect: 100-continue\r\n\r\n"));
}

} // namespace
} // namespace pinpost::http
