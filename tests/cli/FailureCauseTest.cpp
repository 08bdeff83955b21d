// A failed exchange in a user's words: what the web client's failure carries, mapped to a
// stable kind and a cause, and whether the service itself is down.

#include "FailureCause.h"

#include <gtest/gtest.h>

namespace pinpost::cli {
namespace {

using namespace std::chrono_literals;

// Gives ExplainExchangeFailure one failure per row and compares the kind, the cause and the
// verdict on the service. Some rows carry a socket error and others an HTTP status; where both are
// 0, only the message tells the failures apart, as with the two time-outs. The causes are compared
// word for word, so rewording one in the program means changing its row here.
struct CauseCase {
    const char* name;
    std::string message;
    // 0 in the rows whose message is no status line, -1 where the status line holds no number.
    std::int32_t statusCode;
    std::int32_t socketError;
    // The only input that differs between the two rows for error 10061: true brings the hint to
    // start pinpostd, false the general wording.
    bool defaultService;
    std::string kind;
    std::string cause;
    // True where no connection could be made: refused, name not resolved, no route, connecting
    // timed out. A reset, a read time-out or an unusable answer leaves it false, and so does
    // socket error 10055.
    bool serviceDown;
};

const CauseCase kCauses[] = {
    {"RefusedByPinpostdsAddress", "Socket Error # 10061\r\nConnection refused.", 0, 10061, true,
     "refused", "connection refused: is pinpostd running? (scripts/run.sh starts it)", true},
    {"RefusedElsewhere", "Socket Error # 10061\r\nConnection refused.", 0, 10061, false, "refused",
     "connection refused: nothing listens at that address and port", true},
    {"HostNotFound", "Socket Error # 11001\r\nHost not found.", 0, 11001, false, "resolve",
     "no such host", true},
    {"NameServersSilent", "Socket Error # 11002\r\n", 0, 11002, false, "resolve",
     "the service's host name could not be looked up within 2.5 s (name servers did not answer)",
     true},
    {"NameWithoutAddress", "Socket Error # 11004\r\n", 0, 11004, false, "resolve",
     "the service's host name has no IPv4 address", true},
    {"NoRoute", "Socket Error # 10065\r\nNo route to host.", 0, 10065, false, "unreachable",
     "no route to host (socket error 10065)", true},
    {"Reset", "Socket Error # 10054\r\nConnection reset by peer.", 0, 10054, false, "reset",
     "the service reset the connection", false},
    {"OtherSocketError", "Socket Error # 10055\r\nNo buffer space available.", 0, 10055, false,
     "network", "no buffer space available (socket error 10055)", false},
    {"ConnectTimedOut", "Connect timed out.", 0, 0, false, "timeout",
     "timed out after 3 s connecting", true},
    {"ReadTimedOut", "Read timed out.", 0, 0, false, "timeout",
     "timed out after 15 s without an answer", false},
    {"NotFound", "HTTP/1.1 404 Not Found", 404, 0, false, "http_status", "HTTP 404 Not Found",
     false},
    {"RedirectNotFollowed", "HTTP/1.1 302 Found", 302, 0, false, "http_status",
     "HTTP 302 Found (redirects are not followed)", false},
    {"StatusLineWithoutNumber", "garbage here", -1, 0, false, "bad_response",
     "not an HTTP response (status line: garbage here)", false},
    {"LineTooLong", "Max line length exceeded.", 0, 0, false, "bad_response",
     "not an HTTP response (a line longer than 16384 bytes)", false},
    {"BodyTooLarge", "Response body too large.", 0, 0, false, "too_large",
     "the page is larger than the 1 MiB a page may have", false},
    {"ClosedWithoutAnswer", "Connection Closed Gracefully.", 0, 0, false, "closed",
     "the service closed the connection without a complete answer", false},
};

void PrintTo(const CauseCase& c, std::ostream* out) {
    *out << c.name;
}

class Causes : public ::testing::TestWithParam<CauseCase> {};

TEST_P(Causes, KindAndPlainWords) {
    const CauseCase& c = GetParam();
    // Three different limits, so that a cause quoting the wrong one fails its row. 2500ms must
    // read as 2.5 s and 3s as 3 s, without a needless decimal.
    lookup::WebTimeouts timeouts;
    timeouts.resolve = 2500ms;
    timeouts.connect = 3s;
    timeouts.idleRead = 15s;
    const FailureCause cause =
        ExplainExchangeFailure(c.message, c.statusCode, c.socketError, c.defaultService, timeouts);
    EXPECT_EQ(cause.kind, c.kind);
    EXPECT_EQ(cause.cause, c.cause);
    EXPECT_EQ(cause.serviceDown, c.serviceDown);
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Failures, Causes, ::testing::ValuesIn(kCauses),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pinpost::cli
