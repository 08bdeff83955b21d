/*
 * Checks that ResponseReader takes a response apart in the same way however its bytes arrive. Read
 * drives a fresh reader: it feeds the bytes, reports the close if asked, catches an ExchangeError
 * and copies the reader's state into an Outcome. The large table runs each response both whole and
 * byte by byte and covers body framing, early closes and the line limit. The remaining tests look
 * at header lookup, interim heads, surplus bytes and the size bounds.
 */
#include "ResponseReader.h"

#include "ExchangeError.h"

#include <gtest/gtest.h>

namespace pinpost::lookup {
namespace {

// Holds copies because the reader lives only inside Read.
struct Outcome {
    std::string error; // empty: no ExchangeError
    bool done = false;
    // Stays 0 when no final head was completed. A status that is not a number is reported as -1,
    // so the two can be told apart.
    std::int32_t status = 0;
    bool fails = false;
    std::string body;
    int heads = 0;
    bool extraBytes = false;
    ResponseHead head;
};

enum class Split { Whole, ByteByByte };

// Feeds the bytes as one piece or one byte at a time, then optionally reports the close.
Outcome Read(const std::string& bytes, Split split, bool peerCloses, ResponseLimits limits = {}) {
    Outcome outcome;
    // The handler runs while bytes are being fed and counts into the local outcome, which outlives
    // the reader because it is declared before it.
    ResponseReader reader([&](const ResponseHead&) { ++outcome.heads; }, limits);
    try {
        // In the byte-by-byte branch each piece is a view of the loop variable and is valid only
        // during that one call. The reader therefore has to copy whatever it still needs later.
        if (split == Split::Whole)
            reader.Feed(bytes);
        else
            for (char c : bytes)
                reader.Feed(std::string_view(&c, 1));
        // An error thrown by Feed jumps past this, so a reader that has failed is not also told of
        // the close.
        if (peerCloses)
            reader.FeedEnd();
    } catch (const ExchangeError& error) {
        outcome.error = error.Message();
    }
    // Also runs after a caught error: the cases expect the state to remain readable.
    // CloseInChunkedBody, for example, still finds "hel" in the body.
    outcome.done = reader.Done();
    // The head is asked for only once it is complete. An interim 100 does not count as complete,
    // so CloseAfterContinue expects status 0.
    if (reader.HeadComplete()) {
        outcome.status = reader.Head().statusCode;
        outcome.fails = reader.Fails();
        outcome.head = reader.Head();
    }
    outcome.body = reader.Body();
    outcome.extraBytes = reader.ExtraBytes();
    return outcome;
}

struct ReaderCase {
    const char* name;
    std::string bytes;
    // Decides the cases without a usable length: such a body ends only with the close, so
    // UntilCloseWaitsForTheClose has its bytes but is not done.
    bool peerCloses;
    const char* error;
    std::int32_t status;
    // Separate from error: a 404 is read without an ExchangeError and still counts as failed. So
    // does a 200 with a Location header, but not a 201 with one.
    bool fails;
    std::string body;
    // False after an error and also while the reader is still waiting for more.
    bool done;
};

class ResponseReaderTest : public ::testing::TestWithParam<std::tuple<ReaderCase, Split>> {};

// Both runs of a case share one set of expectations, so state lost between two Feed calls, such as
// half a line end or half a chunk size, shows as a difference.
TEST_P(ResponseReaderTest, ReadsTheSameWhateverTheSplit) {
    const auto& [c, split] = GetParam();
    const Outcome outcome = Read(c.bytes, split, c.peerCloses);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.fails, c.fails);
    EXPECT_EQ(outcome.body, c.body);
    EXPECT_EQ(outcome.done, c.done);
}

// These two have to stay above kCases, which builds rows from them: objects in one file are
// initialized in the order of their definition, and a later one would still be empty.
const std::string kLongText16383(16383, 'a');
const std::string kLongText16384(16384, 'a');

// Chunked coding outranks Content-Length, and without a usable length the body runs to the close.
// An early close ends a Content-Length body quietly with what arrived, but it is an error in a
// chunked one, where the final zero chunk is missing. In the line limit rows substr(3) makes room
// for "X: ": 3 + 16380 characters plus CR are 16384 and pass, one more fails. With a bare LF there
// is no CR to count, so 16384 characters still pass.
const ReaderCase kCases[] = {
    {"ContentLength", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, "", 200, false,
     "hello", true},
    {"BareLfLines", "HTTP/1.1 200 OK\nContent-Length: 2\n\nhi", false, "", 200, false, "hi", true},
    {"ShortContentLengthThenClose", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc", true, "",
     200, false, "abc", true},
    {"UntilClose", "HTTP/1.0 200 OK\r\n\r\nall of it", true, "", 200, false, "all of it", true},
    {"UntilCloseWaitsForTheClose", "HTTP/1.0 200 OK\r\n\r\npart", false, "", 200, false, "part",
     false},
    {"ContentLengthNotANumberReadsUntilClose",
     "HTTP/1.0 200 OK\r\nContent-Length: 5x\r\n\r\n123456", true, "", 200, false, "123456", true},
    {"ContentLengthZero", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, "", 200, false, "",
     true},
    // Larger than any body: the whole of what arrives, up to the close, not a wrapped length.
    {"ContentLengthPastEveryIntegerReadsUntilClose",
     "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999992\r\n\r\n0123456789abcdefghij", true,
     "", 200, false, "0123456789abcdefghij", true},
    {"NoContent", "HTTP/1.1 204 No Content\r\n\r\n", false, "", 204, false, "", true},
    {"ChunkedWithExtensionAndTrailer",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5;name=value\r\nhello\r\n"
     "7\r\n, world\r\n0\r\nX-Checksum: abc\r\n\r\n",
     false, "", 200, false, "hello, world", true},
    {"ChunkSizesInEitherCase",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
     "a\r\n0123456789\r\nA\r\nabcdefghij\r\n0\r\n\r\n",
     false, "", 200, false, "0123456789abcdefghij", true},
    {"ChunkedWinsOverContentLength",
     "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
     "3\r\nabc\r\n0\r\n\r\n",
     false, "", 200, false, "abc", true},
    {"ContinueThenOk",
     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false, "", 200,
     false, "ok", true},
    {"NotFoundBodyIsRead", "HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n\r\nmissing", false, "",
     404, true, "missing", true},
    {"RedirectFails", "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n", false, "",
     302, true, "", true},
    {"NotModifiedFails", "HTTP/1.1 304 Not Modified\r\n\r\n", false, "", 304, true, "", false},
    {"OkWithLocationFails", "HTTP/1.1 200 OK\r\nLocation: /x\r\nContent-Length: 1\r\n\r\nz", false,
     "", 200, true, "z", true},
    {"CreatedWithLocationSucceeds",
     "HTTP/1.1 201 Created\r\nLocation: /x\r\nContent-Length: 1\r\n\r\nz", false, "", 201, false,
     "z", true},
    {"StatusNotANumber", "HTTP/1.1 2OO OK\r\nContent-Length: 0\r\n\r\n", false, "", -1, true, "",
     true},
    {"StatusSpacesSkipped", "HTTP/1.1   200 OK\r\nContent-Length: 0\r\n\r\n", false, "", 200, false,
     "", true},
    {"CloseBeforeAnything", "", true, "Connection Closed Gracefully.", 0, false, "", false},
    {"CloseInStatusLine", "HTTP/1.1 200 O", true, "Connection Closed Gracefully.", 0, false, "",
     false},
    {"CloseAfterContinue", "HTTP/1.1 100 Continue\r\n\r\n", true, "Connection Closed Gracefully.",
     0, false, "", false},
    {"CloseInHeadersKeepsHeadersSoFar", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nX-Cut: a", true,
     "", 200, false, "", true},
    {"CloseInChunkedBody", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", true,
     "Connection Closed Gracefully.", 200, false, "hel", false},
    {"CloseInChunkTrailer",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nh\r\n0\r\nX: y\r\n", true,
     "Connection Closed Gracefully.", 200, false, "h", false},
    // The line limit: bytes before LF, CR counted, may be 16384 at most.
    {"HeaderLineOf16383PlusCrLfPasses",
     "HTTP/1.1 200 OK\r\nX: " + kLongText16383.substr(3) + "\r\nContent-Length: 0\r\n\r\n", false,
     "", 200, false, "", true},
    {"HeaderLineOf16384PlusCrLfFails",
     "HTTP/1.1 200 OK\r\nX: " + kLongText16384.substr(3) + "\r\nContent-Length: 0\r\n\r\n", false,
     "Max line length exceeded.", 0, false, "", false},
    {"HeaderLineOf16384PlusBareLfPasses",
     "HTTP/1.1 200 OK\r\nX: " + kLongText16384.substr(3) + "\nContent-Length: 0\r\n\r\n", false, "",
     200, false, "", true},
    {"StatusLineOf16384PlusCrLfFails", "HTTP/1.1 200 " + kLongText16384.substr(13) + "\r\n\r\n",
     false, "Max line length exceeded.", 0, false, "", false},
    {"EndlessLineWithoutLfFailsEarly", "HTTP/1.1 200 OK\r\nX: " + std::string(20000, 'b'), false,
     "Max line length exceeded.", 0, false, "", false},
    {"LongChunkSizeLineFails",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;" + kLongText16384 + "\r\n", false,
     "Max line length exceeded.", 200, false, "", false},
};

// The suffix keeps the two runs of a case apart, because GoogleTest refuses duplicate names.
std::string CaseName(const ::testing::TestParamInfo<std::tuple<ReaderCase, Split>>& info) {
    return std::string(std::get<0>(info.param).name) +
           (std::get<1>(info.param) == Split::Whole ? "_Whole" : "_ByteByByte");
}

// Combine pairs each case with both splits, so a new row in kCases is tested twice without further
// work.
INSTANTIATE_TEST_SUITE_P(Responses, ResponseReaderTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Split::Whole, Split::ByteByByte)),
                         CaseName);

// A line starting with a space or tab continues the one before. The break, the tab and the space
// after it shrink to one space, and the blanks at the end go. Find gives the first match and
// FindAll gives them all in order of arrival, both ignoring case.
TEST(ResponseHeadTest, FirstOccurrenceCountsFoldedLinesJoinWithOneSpace) {
    const Outcome outcome = Read("HTTP/1.1 200 OK\r\n"
                                 "content-type: text/html;\r\n"
                                 "\t charset=UTF-8  \r\n"
                                 "Content-Type: text/plain\r\n"
                                 "Set-Cookie: a=1\r\n"
                                 "SET-COOKIE: b=2\r\n"
                                 "Set-cookie2: c=3; Version=1\r\n"
                                 "Content-Length: 0\r\n\r\n",
                                 Split::ByteByByte, false);
    // An assertion, not an expectation, as is the next one: a null result from Find would
    // otherwise be dereferenced below.
    ASSERT_TRUE(outcome.done);
    ASSERT_NE(outcome.head.Find("Content-Type"), nullptr);
    EXPECT_EQ(*outcome.head.Find("Content-Type"), "text/html; charset=UTF-8");
    EXPECT_EQ(outcome.head.FindAll("set-cookie"), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(outcome.head.FindAll("Set-Cookie2"), (std::vector<std::string>{"c=3; Version=1"}));
}

// An interim head can carry cookies too, so the handler sees all three, while Head afterwards
// holds only the final one.
TEST(ResponseHeadTest, EveryHeadReachesTheHandlerInterimOnesIncluded) {
    const Outcome outcome = Read("HTTP/1.1 100 Continue\r\nSet-Cookie: a=1\r\n\r\n"
                                 "HTTP/1.1 100 Continue\r\n\r\n"
                                 "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
                                 Split::Whole, false);
    EXPECT_EQ(outcome.heads, 3);
    EXPECT_EQ(outcome.status, 200);
}

// With length 1 the "a" is the body and the "b" is left over. With length 2 the same bytes fit
// exactly and nothing is noted.
TEST(ResponseHeadTest, BytesAfterTheResponseAreNoted) {
    EXPECT_TRUE(
        Read("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nab", Split::Whole, false).extraBytes);
    EXPECT_FALSE(
        Read("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nab", Split::Whole, false).extraBytes);
}

struct LimitCase {
    const char* name;
    std::string bytes;
    const char* error;
};

class ResponseLimitTest : public ::testing::TestWithParam<LimitCase> {};

// Stops a peer from making us hold an endless head or body.
TEST_P(ResponseLimitTest, FailsPastTheBound) {
    // The bounds are tiny so that short inputs pass them, and each input is meant to break a
    // single one. LargeHead has few lines but over 200 bytes; ManyHeaderLines is short but has
    // more than 5 lines.
    ResponseLimits limits;
    limits.maxHeadBytes = 200;
    limits.maxHeadLines = 5;
    limits.maxBodyBytes = 10;
    // The close is always reported, so a bound that failed to act would show up as no error or as
    // the error for an early close.
    for (const Split split : {Split::Whole, Split::ByteByByte})
        EXPECT_EQ(Read(GetParam().bytes, split, true, limits).error, GetParam().error);
}

// The three interim heads have two lines each, 6 in all but only 75 bytes, so the line count has
// to run on from one head to the next. Trailer lines also fall under the header bounds. The chunk
// size of twenty f digits needs 80 bits: it has to be refused as too large from the size line
// alone, since no data follows, and must not wrap to a small number.
INSTANTIATE_TEST_SUITE_P(
    Limits, ResponseLimitTest,
    ::testing::Values(
        LimitCase{"ManyHeaderLines",
                  "HTTP/1.1 200 OK\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\n\r\n",
                  "Response header too large."},
        LimitCase{"EndlessContinues",
                  std::string("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\n\r\n"
                              "HTTP/1.1 100 Continue\r\n\r\n"),
                  "Response header too large."},
        LimitCase{"LargeHead", "HTTP/1.1 200 OK\r\nX: " + std::string(250, 'x') + "\r\n\r\n",
                  "Response header too large."},
        LimitCase{"BodyUntilClose", "HTTP/1.0 200 OK\r\n\r\n" + std::string(11, 'x'),
                  "Response body too large."},
        LimitCase{"BodyByLength",
                  "HTTP/1.0 200 OK\r\nContent-Length: 11\r\n\r\n" + std::string(11, 'x'),
                  "Response body too large."},
        LimitCase{"HugeChunk",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                  "ffffffffffffffffffff\r\n",
                  "Response body too large."},
        LimitCase{"EndlessTrailers",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n"
                  "A: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\n\r\n",
                  "Response header too large."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pinpost::lookup
