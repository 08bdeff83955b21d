#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pinpost::lookup {

struct HeaderField {
    std::string name;  // as received, blanks around it removed
    std::string value; // blanks around it removed; continuation lines joined by one space
};

// One response head: the status line and its header lines, in the order received.
struct ResponseHead {
    std::string statusLine; // as received, without CR LF
    std::int32_t statusCode = -1;
    std::vector<HeaderField> fields;

    // The first field of that name (case ignored), or nullptr.
    const std::string* Find(std::string_view name) const;
    // Every field of that name, in order.
    std::vector<std::string> FindAll(std::string_view name) const;
};

// How the body after the final head is delimited.
enum class BodyFraming {
    None,       // no body (204, Content-Length 0)
    Length,     // Content-Length bytes, fewer if the peer closes first
    Chunked,    // chunked transfer coding
    UntilClose, // everything until the peer closes
    Discard,    // after a 1xx or 304 that fails the call: whatever comes in a short while
};

// Bounds that keep a hostile or broken peer from exhausting memory.
struct ResponseLimits {
    std::size_t maxLine = 16384;            // bytes before LF, CR included
    std::size_t maxHeadBytes = 1024 * 1024; // all heads and trailers of one response
    std::size_t maxHeadLines = 1000;        // all header and trailer lines of one response
    // Real pages are tens of kilobytes. Everything a body holds can end up in the window (a
    // reverse page of short host links is one list entry per 14 bytes, and a location cell as
    // long as a line is one field's text), so the bound is what the window can hold and still
    // answer.
    std::size_t maxBodyBytes = 1024 * 1024;
};

// Reads one HTTP response from bytes as they arrive, in any split. Interim 100 heads are read
// and passed over; every head (interim or final) goes to the head handler the moment it is
// complete, so the caller can take its cookies even if a later part fails.
//
// Throws ExchangeError with the message a user reads: "Max line length exceeded." for a status,
// header, chunk-size or trailer line over the limit (as soon as the bytes without LF exceed it),
// "Connection Closed Gracefully." when the peer closes before a status line is complete or
// inside a chunked body, "Response header too large." / "Response body too large." past the
// other limits (a failing response's body past the cap is thrown away instead, so that its
// status line is what the user reads). The reader decides whether the response fails the call
// (Fails()), but never throws for that: the body is read first.
class ResponseReader {
public:
    using HeadHandler = std::function<void(const ResponseHead&)>;

    explicit ResponseReader(HeadHandler onHead = {}, ResponseLimits limits = {});

    // Takes bytes from the connection. Bytes after the end of the response are noted
    // (ExtraBytes()) and dropped.
    void Feed(std::string_view bytes);
    // The peer closed the connection. A partial header section counts as the whole head.
    void FeedEnd();
    // Ends the short read that follows a failing 1xx or 304 head.
    void EndDiscard();

    bool Done() const { return m_state == State::Done; }
    bool HeadComplete() const { return m_headComplete; }
    // Meaningful once the head is complete.
    const ResponseHead& Head() const { return m_head; }
    BodyFraming Framing() const { return m_framing; }
    bool Fails() const { return m_fails; }
    const std::string& Body() const { return m_body; }
    bool ExtraBytes() const { return m_extraBytes; }
    // Bytes thrown away after a failing 1xx or 304 head.
    std::size_t DiscardedBytes() const { return m_discarded; }

private:
    enum class State {
        StatusLine,
        HeaderLines,
        LengthBody,
        ChunkSize,
        ChunkData,
        ChunkDataEnd,
        Trailers,
        UntilClose,
        Discard,
        Done,
    };

    bool TakeLine(std::string_view& bytes, std::string& line);
    void CountHeadLine(std::size_t bytes);
    void OnStatusLine(std::string line);
    void OnHeaderLine(std::string_view line);
    void FinishHead();
    void StartBody();
    void AppendBody(std::string_view bytes);
    // Takes up to the bytes still owed by a sized body or chunk; true once none are owed.
    bool TakeOwedBody(std::string_view& bytes);

    HeadHandler m_onHead;
    ResponseLimits m_limits;
    State m_state = State::StatusLine;
    std::string m_line;
    ResponseHead m_head;
    bool m_headComplete = false;
    BodyFraming m_framing = BodyFraming::None;
    bool m_fails = false;
    std::uint64_t m_remaining = 0;
    std::size_t m_headBytes = 0;
    std::size_t m_headLines = 0;
    std::string m_body;
    bool m_extraBytes = false;
    std::size_t m_discarded = 0;
};

// Whether the response with this head fails the call: a redirect (3xx but 304), a Location
// header outside 201, or any status outside 2xx.
bool ResponseFails(const ResponseHead& head);

} // namespace pinpost::lookup
