/*
 * Finds where the first request in a run of received bytes ends, and copies it out for a worker.
 * FrameRequest locates the end of the head and adds the body length that BodyLength reads from it;
 * RequestToServe then cuts the bytes by that frame and drops one header through WithoutHeader. One
 * walk over the header lines serves the length, the dropping and the "Expect" test, so they agree
 * on what a header line is. Nothing is kept between calls.
 */
#include "RequestFraming.h"

#include <algorithm>
#include <optional>

namespace pinpost::http {

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(
               a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// Line ends count as blank because header lines are passed around with theirs. The result points
// into the caller's bytes.
std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Calls `each(name, line)` for every header line of `head` (the request line excluded), `line`
// with its line end.
template <typename Each> void ForEachHeaderLine(std::string_view head, Each each) {
    std::size_t at = head.find('\n');
    at = at == std::string_view::npos ? head.size() : at + 1;
    while (at < head.size()) {
        std::size_t end = head.find('\n', at);
        end = end == std::string_view::npos ? head.size() : end + 1;
        const std::string_view line = head.substr(at, end - at);
        const std::size_t colon = line.find(':');
        // A line without a colon gets an empty name, which matches no header looked for;
        // WithoutHeader thus keeps the empty line that ends the head.
        each(colon == std::string_view::npos ? std::string_view() : Trimmed(line.substr(0, colon)),
             line);
        at = end;
    }
}

// The body length the head announces, when the request screen will let the body be read.
std::size_t BodyLength(std::string_view head, std::size_t maxBody) {
    std::optional<std::string_view> length;
    bool unframed = false;
    ForEachHeaderLine(
        head,
        [&](std::string_view name, std::string_view line) {
            if (SameName(name, "Transfer-Encoding")) {
                unframed = true;
            } else if (SameName(name, "Content-Length")) {
                // A second "Content-Length" unframes the body even if both give the same number.
                unframed = unframed || length.has_value();
                length = Trimmed(line.substr(line.find(':') + 1));
            }
        });
    // At most nine digits, so the sum below cannot overflow even a 32-bit std::size_t.
    if (unframed || !length || length->empty() || length->size() > 9 ||
        !std::all_of(length->begin(), length->end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    std::size_t value = 0;
    for (const char digit : *length)
        value = value * 10 + static_cast<std::size_t>(digit - '0');
    return value <= maxBody ? value : 0;
}

} // namespace

RequestFrame FrameRequest(std::string_view received, std::size_t maxHead, std::size_t maxBody) {
    RequestFrame frame;
    // The search stops at `maxHead`, so the empty line must lie wholly within it. `blank` is the
    // "\n" ending the last line: for "GET / HTTP/1.1\r\n\r\n" it is 15, and the head is 15 + 3 =
    // 18 bytes.
    const std::size_t blank = received.substr(0, maxHead).find("\n\r\n");
    if (blank == std::string_view::npos) {
        frame.kind = received.size() >= maxHead ? RequestFrame::Kind::Overlong
                                                : RequestFrame::Kind::Incomplete;
        frame.length = std::min(received.size(), maxHead);
        return frame;
    }
    frame.headLength = blank + 3;
    frame.length = frame.headLength + BodyLength(received.substr(0, frame.headLength), maxBody);
    // Bytes past `length` belong to the next request. When incomplete here, `length` is the total
    // needed, not what has arrived.
    frame.kind = received.size() >= frame.length ? RequestFrame::Kind::Complete
                                                 : RequestFrame::Kind::Incomplete;
    return frame;
}

std::string WithoutHeader(std::string_view request, std::size_t headLength, std::string_view name) {
    const std::string_view head = request.substr(0, headLength);
    // Keeps the request line with its "\n"; without one, the minimum makes this the whole head.
    std::string kept(head.substr(0, std::min(head.find('\n'), head.size() - 1) + 1));
    ForEachHeaderLine(head, [&](std::string_view lineName, std::string_view line) {
        if (!SameName(lineName, name))
            kept += line;
    });
    kept += request.substr(headLength);
    return kept;
}

std::string RequestToServe(std::string_view received, const RequestFrame& frame) {
    return WithoutHeader(received.substr(0, frame.length), frame.headLength, "Range");
}

bool ExpectsContinue(std::string_view head) {
    // One matching line is enough; later lines cannot undo it.
    bool expects = false;
    ForEachHeaderLine(head, [&](std::string_view name, std::string_view line) {
        expects = expects || (SameName(name, "Expect") &&
                              SameName(Trimmed(line.substr(line.find(':') + 1)), "100-continue"));
    });
    return expects;
}

} // namespace pinpost::http
