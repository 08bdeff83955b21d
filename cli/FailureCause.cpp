/*
 * Turns a failed web exchange into a short kind, a sentence for the user and a flag.
 * ExplainExchangeFailure tries its sources in a fixed order, the socket error, then the status
 * code, then the web client's message, and the first that applies decides. Socket errors go to
 * FromSocketError, which words the common ones itself and leaves the rest to SocketText. The flag
 * is true for failed name lookups, refused connections, unreachable hosts and timeouts while
 * connecting, and false for the other causes.
 */
#include "FailureCause.h"

#include "SocketErrors.h"

#include <string_view>

namespace pinpost::cli {

namespace {

std::string Seconds(std::chrono::milliseconds duration) {
    // Adding 50 before the division rounds to the nearest tenth: 1250 ms becomes 13 tenths and
    // reads "1.3 s", while 2000 ms becomes 20 and reads "2 s".
    const auto tenths = (duration.count() + 50) / 100;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0)
        text += "." + std::to_string(tenths % 10);
    return text + " s";
}

// A socket error's table text as part of a sentence: lower case first letter, no full stop.
std::string SocketText(std::int32_t number) {
    std::string text = lookup::WsaText(number);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    // The number stays in the text either way, so an error the table has no words for can still be
    // identified.
    return text.empty() ? "socket error " + std::to_string(number)
                        : text + " (socket error " + std::to_string(number) + ")";
}

// `defaultService` changes only the hint for a refused connection, and `timeouts` only supplies
// the time named in the kTryAgain message.
FailureCause FromSocketError(std::int32_t number, bool defaultService,
                             const lookup::WebTimeouts& timeouts) {
    switch (number) {
    case lookup::wsa::kConnectionRefused:
        return {"refused",
                defaultService
                    ? "connection refused: is pinpostd running? (scripts/run.sh starts it)"
                    : "connection refused: nothing listens at that address and port",
                true};
    case lookup::wsa::kHostNotFound:
        return {"resolve", "no such host", true};
    case lookup::wsa::kTryAgain:
        return {"resolve",
                "the service's host name could not be looked up within " +
                    Seconds(timeouts.resolve) + " (name servers did not answer)",
                true};
    case lookup::wsa::kNoRecovery:
    case lookup::wsa::kNoData:
        return {"resolve", "the service's host name has no IPv4 address", true};
    case lookup::wsa::kTimedOut:
        return {"timeout", "connection timed out: no answer from the service's host", true};
    case 10050: // network is down
    case 10051: // network is unreachable
    case 10064: // host is down
    case 10065: // no route to host
        return {"unreachable", SocketText(number), true};
    case lookup::wsa::kConnectionReset:
        return {"reset", "the service reset the connection", false};
    default:
        break;
    }
    return {"network", SocketText(number), false};
}

} // namespace

FailureCause ExplainExchangeFailure(const std::string& message, std::int32_t statusCode,
                                    std::int32_t socketError, bool defaultService,
                                    const lookup::WebTimeouts& timeouts) {
    // Zero means no socket error; a nonzero one wins even if a status code or message is also set.
    if (socketError != 0)
        return FromSocketError(socketError, defaultService, timeouts);
    if (statusCode == -1)
        return {"bad_response", "not an HTTP response (status line: " + message + ")", false};
    if (statusCode != 0) {
        // "HTTP/1.1 404 Not Found" reads "HTTP 404 Not Found"; a status line without a version
        // is shown as it came.
        std::string_view rest = message;
        if (rest.starts_with("HTTP/")) {
            const std::size_t space = rest.find(' ');
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        }
        std::string cause = "HTTP " + std::string(rest);
        if ((statusCode >= 300 && statusCode <= 399) || (statusCode >= 200 && statusCode <= 299))
            cause += " (redirects are not followed)";
        return {"http_status", cause, false};
    }
    // The web client's own failures, by their messages.
    if (message == "Connect timed out.")
        return {"timeout", "timed out after " + Seconds(timeouts.connect) + " connecting", true};
    if (message == "Read timed out." || message == "Write timed out.")
        return {"timeout", "timed out after " + Seconds(timeouts.idleRead) + " without an answer",
                false};
    // The 1 MiB here and the 16384 below are plain text, so they must be changed by hand along
    // with the limits they describe.
    if (message == "Response body too large." || message == "Response header too large.")
        return {"too_large", "the page is larger than the 1 MiB a page may have", false};
    if (message == "Max line length exceeded.")
        return {"bad_response", "not an HTTP response (a line longer than 16384 bytes)", false};
    if (message == "Connection Closed Gracefully.")
        return {"closed", "the service closed the connection without a complete answer", false};
    return {"other", message, false};
}

} // namespace pinpost::cli
