#include "ResponseReader.h"

#include "AsciiText.h"
#include "ExchangeError.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace pinpost::lookup {

namespace {

constexpr const char* kClosedGracefully = "Connection Closed Gracefully.";
constexpr const char* kLineTooLong = "Max line length exceeded.";
constexpr const char* kHeadTooLarge = "Response header too large.";
constexpr const char* kBodyTooLarge = "Response body too large.";

// The second space-separated field, read as a decimal number; -1 when it is not one.
std::int32_t ParseStatusCode(std::string_view line) {
    const auto firstSpace = line.find(' ');
    if (firstSpace == std::string_view::npos)
        return -1;
    std::string_view rest = line.substr(firstSpace);
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    const std::string_view field = rest.substr(0, rest.find(' '));
    if (field.empty() || field.size() > 9)
        return -1;
    std::int32_t code = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            return -1;
        code = code * 10 + (c - '0');
    }
    return code;
}

// A decimal number of 0 or more, saturating; -1 when the text is not one.
std::int64_t ParseContentLength(std::string_view text) {
    text = ascii::Trim(text);
    if (text.empty())
        return -1;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        const int digit = c - '0';
        // A length past any body the client takes reads like any length longer than what
        // arrives: to the close.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return value;
}

// Leading hexadecimal digits of a chunk-size line; extensions after them are ignored. A line
// without digits reads as 0, the last chunk.
std::uint64_t ParseChunkSize(std::string_view line) {
    while (!line.empty() && ascii::IsBlank(line.front()))
        line.remove_prefix(1);
    std::uint64_t size = 0;
    for (char c : line) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        if (size > (std::numeric_limits<std::uint64_t>::max() >> 4))
            return std::numeric_limits<std::uint64_t>::max();
        size = (size << 4) | static_cast<std::uint64_t>(digit);
    }
    return size;
}

bool ContainsIgnoreCase(std::string_view text, std::string_view word) {
    return ascii::ToLower(text).find(word) != std::string::npos;
}

} // namespace

const std::string* ResponseHead::Find(std::string_view name) const {
    for (const auto& field : fields)
        if (ascii::EqualsIgnoreCase(field.name, name))
            return &field.value;
    return nullptr;
}

std::vector<std::string> ResponseHead::FindAll(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& field : fields)
        if (ascii::EqualsIgnoreCase(field.name, name))
            values.push_back(field.value);
    return values;
}

bool ResponseFails(const ResponseHead& head) {
    const std::int32_t code = head.statusCode;
    if (code >= 300 && code <= 399 && code != 304)
        return true;
    if (head.Find("Location") != nullptr && code != 201)
        return true;
    return !(code >= 200 && code <= 299);
}

ResponseReader::ResponseReader(HeadHandler onHead, ResponseLimits limits)
    : m_onHead(std::move(onHead)), m_limits(limits) {}

// Collects bytes up to LF. Returns false when the line is not complete yet (all of `bytes`
// taken). The limit is checked on every arrival, so a peer cannot make us hold an endless line.
bool ResponseReader::TakeLine(std::string_view& bytes, std::string& line) {
    const void* lf = std::memchr(bytes.data(), '\n', bytes.size());
    const std::size_t take =
        lf == nullptr ? bytes.size()
                      : static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data());
    if (m_line.size() + take > m_limits.maxLine)
        throw ExchangeError(kLineTooLong);
    m_line.append(bytes.data(), take);
    if (lf == nullptr) {
        bytes = {};
        return false;
    }
    bytes.remove_prefix(take + 1);
    line = std::move(m_line);
    m_line.clear();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

void ResponseReader::CountHeadLine(std::size_t bytes) {
    m_headBytes += bytes + 2;
    ++m_headLines;
    if (m_headBytes > m_limits.maxHeadBytes || m_headLines > m_limits.maxHeadLines)
        throw ExchangeError(kHeadTooLarge);
}

void ResponseReader::OnStatusLine(std::string line) {
    m_head = ResponseHead{};
    m_head.statusCode = ParseStatusCode(line);
    m_head.statusLine = std::move(line);
    m_state = State::HeaderLines;
}

void ResponseReader::OnHeaderLine(std::string_view line) {
    if (ascii::IsBlank(line.front())) {
        // A folded line continues the field before it; before any field there is nothing to
        // continue.
        const std::string_view more = ascii::Trim(line);
        if (!m_head.fields.empty() && !more.empty()) {
            m_head.fields.back().value += ' ';
            m_head.fields.back().value += more;
        }
        return;
    }
    const auto colon = line.find(':');
    HeaderField field;
    field.name = ascii::Trim(line.substr(0, colon));
    if (colon != std::string_view::npos)
        field.value = ascii::Trim(line.substr(colon + 1));
    m_head.fields.push_back(std::move(field));
}

void ResponseReader::FinishHead() {
    if (m_onHead)
        m_onHead(m_head);
    if (m_head.statusCode == 100) {
        m_state = State::StatusLine;
        return;
    }
    m_headComplete = true;
    m_fails = ResponseFails(m_head);
    StartBody();
}

void ResponseReader::StartBody() {
    const std::int32_t code = m_head.statusCode;
    // A 204 never carries a body, whatever its headers say; waiting for one would stall.
    if (code == 204) {
        m_framing = BodyFraming::None;
        m_state = State::Done;
        return;
    }
    if (m_fails && ((code >= 100 && code <= 199) || code == 304)) {
        m_framing = BodyFraming::Discard;
        m_state = State::Discard;
        return;
    }
    const std::string* transferEncoding = m_head.Find("Transfer-Encoding");
    if (transferEncoding != nullptr && ContainsIgnoreCase(*transferEncoding, "chunked")) {
        m_framing = BodyFraming::Chunked;
        m_state = State::ChunkSize;
        return;
    }
    const std::string* contentLength = m_head.Find("Content-Length");
    const std::int64_t length = contentLength ? ParseContentLength(*contentLength) : -1;
    if (length > 0) {
        m_framing = BodyFraming::Length;
        m_remaining = static_cast<std::uint64_t>(length);
        // One allocation for the whole body instead of a copy at every doubling. Capped: the
        // peer only announces the length.
        m_body.reserve(
            static_cast<std::size_t>(std::min<std::uint64_t>(m_remaining, m_limits.maxBodyBytes)));
        m_state = State::LengthBody;
    } else if (length == 0) {
        m_framing = BodyFraming::None;
        m_state = State::Done;
    } else {
        m_framing = BodyFraming::UntilClose;
        m_state = State::UntilClose;
    }
}

void ResponseReader::AppendBody(std::string_view bytes) {
    if (m_body.size() + bytes.size() > m_limits.maxBodyBytes) {
        // A failing response is told by its status line; its body is read only to leave the
        // connection at a message boundary, so what lies past the cap is thrown away.
        if (!m_fails)
            throw ExchangeError(kBodyTooLarge);
        bytes = bytes.substr(0, m_limits.maxBodyBytes - m_body.size());
    }
    m_body.append(bytes);
}

bool ResponseReader::TakeOwedBody(std::string_view& bytes) {
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(m_remaining, bytes.size()));
    AppendBody(bytes.substr(0, take));
    bytes.remove_prefix(take);
    m_remaining -= take;
    return m_remaining == 0;
}

void ResponseReader::Feed(std::string_view bytes) {
    std::string line;
    while (!bytes.empty()) {
        switch (m_state) {
        case State::StatusLine:
            if (!TakeLine(bytes, line))
                return;
            CountHeadLine(line.size());
            OnStatusLine(std::move(line));
            break;
        case State::HeaderLines:
            if (!TakeLine(bytes, line))
                return;
            CountHeadLine(line.size());
            if (line.empty())
                FinishHead();
            else
                OnHeaderLine(line);
            break;
        case State::LengthBody:
            if (TakeOwedBody(bytes))
                m_state = State::Done;
            break;
        case State::ChunkSize:
            if (!TakeLine(bytes, line))
                return;
            m_remaining = ParseChunkSize(line);
            if (!m_fails && m_remaining > m_limits.maxBodyBytes - m_body.size())
                throw ExchangeError(kBodyTooLarge);
            m_state = m_remaining == 0 ? State::Trailers : State::ChunkData;
            break;
        case State::ChunkData:
            if (TakeOwedBody(bytes))
                m_state = State::ChunkDataEnd;
            break;
        case State::ChunkDataEnd:
            // The line break after the chunk's data; anything before it is ignored.
            if (!TakeLine(bytes, line))
                return;
            m_state = State::ChunkSize;
            break;
        case State::Trailers:
            if (!TakeLine(bytes, line))
                return;
            CountHeadLine(line.size());
            if (line.empty())
                m_state = State::Done;
            break;
        case State::UntilClose:
            AppendBody(bytes);
            bytes = {};
            break;
        case State::Discard:
            m_discarded += bytes.size();
            bytes = {};
            break;
        case State::Done:
            m_extraBytes = true;
            return;
        }
    }
}

void ResponseReader::FeedEnd() {
    switch (m_state) {
    case State::StatusLine:
        throw ExchangeError(kClosedGracefully);
    case State::HeaderLines:
        // A header line cut off by the close is dropped; the lines before it make the head.
        m_line.clear();
        FinishHead();
        if (m_state == State::StatusLine)
            throw ExchangeError(kClosedGracefully);
        FeedEnd();
        return;
    case State::ChunkSize:
    case State::ChunkData:
    case State::ChunkDataEnd:
    case State::Trailers:
        throw ExchangeError(kClosedGracefully);
    case State::LengthBody:
    case State::UntilClose:
    case State::Discard:
        m_state = State::Done;
        return;
    case State::Done:
        return;
    }
}

void ResponseReader::EndDiscard() {
    if (m_state == State::Discard)
        m_state = State::Done;
}

} // namespace pinpost::lookup
