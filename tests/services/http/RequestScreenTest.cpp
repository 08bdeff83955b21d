/*
 * Runs ScreenRequest over a table of request methods and headers and compares its answer with the
 * expected number. An answer of 0 means no objection; any other is the HTTP status that fits the
 * refusal. Each row of the table becomes a test of its own through the parameterized fixture.
 */
#include "RequestScreen.h"

#include <gtest/gtest.h>

namespace pinpost::http {
namespace {

struct ScreenCase {
    const char* name;
    std::string method;
    Headers headers;
    int status;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ScreenCase& c, std::ostream* out) {
    *out << c.name;
}

class ScreenRequestTest : public ::testing::TestWithParam<ScreenCase> {};

// The bound is 1000 in each case, so a Content-Length of 1000 gives 0 and 1001 gives 413.
TEST_P(ScreenRequestTest, Table) {
    EXPECT_EQ(ScreenRequest(GetParam().method, GetParam().headers, 1000), GetParam().status);
}

// googletest needs the names to be unique and made of letters, digits or underscores. A length
// that is no plain number, or that fits no integer, is expected to give 400 rather than 413. The
// lower-case transfer-encoding shows that header names match in any case.
INSTANTIATE_TEST_SUITE_P(
    Table, ScreenRequestTest,
    ::testing::Values(
        ScreenCase{"PlainGet", "GET", {}, 0}, ScreenCase{"Head", "HEAD", {}, 0},
        ScreenCase{"PostWithSmallBody", "POST", {{"Content-Length", "122"}}, 0},
        ScreenCase{"PostAtTheBound", "POST", {{"Content-Length", "1000"}}, 0},
        ScreenCase{"HugeBody", "POST", {{"Content-Length", "1001"}}, 413},
        ScreenCase{"BodyTooLargeForAnyInteger",
                   "POST",
                   {{"Content-Length", "99999999999999999999999"}},
                   400},
        ScreenCase{"NegativeLength", "POST", {{"Content-Length", "-1"}}, 400},
        ScreenCase{"LengthWithJunk", "POST", {{"Content-Length", "12abc"}}, 400},
        ScreenCase{"EmptyLength", "POST", {{"Content-Length", ""}}, 400},
        ScreenCase{"TwoLengths", "POST", {{"Content-Length", "5"}, {"Content-Length", "6"}}, 400},
        ScreenCase{"UnsizedPostReadToClose", "POST", {}, 411},
        ScreenCase{"ChunkedBodyWithoutBound", "POST", {{"Transfer-Encoding", "chunked"}}, 411},
        ScreenCase{"ChunkedNameInOtherCase", "GET", {{"transfer-encoding", "chunked"}}, 411},
        ScreenCase{"CompressedBodyBomb",
                   "POST",
                   {{"Content-Length", "10"}, {"Content-Encoding", "gzip"}},
                   415},
        ScreenCase{"PutReadsABody", "PUT", {{"Content-Length", "10"}}, 405},
        ScreenCase{"Delete", "DELETE", {}, 405}, ScreenCase{"Options", "OPTIONS", {}, 405}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pinpost::http
