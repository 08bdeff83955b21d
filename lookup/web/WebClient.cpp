#include "WebClient.h"

#include "AsciiText.h"
#include "Charset.h"
#include "ExchangeError.h"
#include "FormBody.h"
#include "HttpRequest.h"
#include "PollRetrying.h"
#include "ResponseReader.h"
#include "Utf8.h"

#include <algorithm>
#include <vector>

namespace pinpost::lookup {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// `wait`, cut to what is left of the exchange; no time left fails it.
std::chrono::milliseconds WithinDeadline(std::chrono::milliseconds wait,
                                         std::chrono::steady_clock::time_point deadline) {
    const auto left = TimeLeft(deadline);
    if (left.count() == 0)
        throw ExchangeError(kReadTimedOut);
    return std::min(wait, left);
}

std::string WithoutBlanks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (!ascii::IsBlank(c))
            out += ascii::ToLower(c);
    return out;
}

class ClosesUnlessReleased {
public:
    explicit ClosesUnlessReleased(TcpConnection& connection) : m_connection(&connection) {}
    ~ClosesUnlessReleased() {
        if (m_connection != nullptr)
            m_connection->Close();
    }
    ClosesUnlessReleased(const ClosesUnlessReleased&) = delete;
    ClosesUnlessReleased& operator=(const ClosesUnlessReleased&) = delete;
    void Release() { m_connection = nullptr; }

private:
    TcpConnection* m_connection;
};

} // namespace

WebClient::WebClient(std::shared_ptr<const Clock> clock, WebTimeouts timeouts,
                     std::shared_ptr<const HostResolver> resolver)
    : m_clock(std::move(clock)), m_timeouts(timeouts), m_resolver(std::move(resolver)) {}

std::string WebClient::PostForm(const std::string& url, const std::string& fieldName,
                                const std::string& fieldValue) {
    const std::string boundary = FormBoundary(m_clock->LocalNow());
    return Exchange(SplitUrl(url), true, "multipart/form-data; boundary=" + boundary,
                    FormBody(boundary, fieldName, fieldValue));
}

// GETs carry no Content-Type: they have no body to describe, and none of the services looks
// at the header.
std::string WebClient::GetPage(const std::string& url) {
    return Exchange(SplitUrl(url), false, std::string(), std::string());
}

void WebClient::EnsureConnection(const UrlParts& url, bool mayReuse, Deadline deadline) {
    const std::string host = ascii::ToLower(url.host);
    const bool reuse = mayReuse && m_reusable && m_connection.IsOpen() &&
                       host == m_connectionHost && url.port == m_connectionPort &&
                       m_connection.IsIdleAndOpen();
    if (reuse)
        return;
    m_connection.Close();
    m_reusable = false;
    const std::uint32_t address =
        m_resolver->ResolveIpv4(url.host, WithinDeadline(m_timeouts.resolve, deadline));
    m_connection =
        TcpConnection::Open(address, url.port, WithinDeadline(m_timeouts.connect, deadline));
    m_connectionHost = host;
    m_connectionPort = url.port;
}

void WebClient::ReadResponse(ResponseReader& reader, bool& peerClosed, Deadline deadline) {
    // Allocated once per client and never cleared: zeroing 64 KiB for each response was the
    // largest cost of a lookup on loopback outside the kernel.
    if (m_readBuffer.size() != kReadChunk)
        m_readBuffer.resize(kReadChunk);
    std::vector<char>& buffer = m_readBuffer;
    std::chrono::steady_clock::time_point discardDeadline{};
    bool discarding = false;
    while (!reader.Done()) {
        auto wait = m_timeouts.idleRead;
        if (reader.HeadComplete() && reader.Framing() == BodyFraming::Discard) {
            if (!discarding) {
                discarding = true;
                discardDeadline = std::chrono::steady_clock::now() + m_timeouts.afterInterim;
            }
            wait = TimeLeft(discardDeadline);
            if (wait.count() == 0) {
                reader.EndDiscard();
                break;
            }
        }
        std::size_t received = 0;
        switch (m_connection.Read(buffer.data(), buffer.size(), WithinDeadline(wait, deadline),
                                  received)) {
        case TcpConnection::ReadResult::Data:
            reader.Feed(std::string_view(buffer.data(), received));
            break;
        case TcpConnection::ReadResult::Closed:
            peerClosed = true;
            reader.FeedEnd();
            break;
        case TcpConnection::ReadResult::TimedOut:
            if (discarding) {
                reader.EndDiscard();
                break;
            }
            throw ExchangeError(kReadTimedOut);
        }
    }
}

bool WebClient::ReadAnswerAfterReset(ResponseReader& reader, Deadline deadline) {
    try {
        bool peerClosed = false;
        if (!reader.Done())
            ReadResponse(reader, peerClosed, deadline);
        return true;
    } catch (const ExchangeError&) {
        // The reset ends what arrived before it, like a close; without a whole head there is
        // no answer to tell.
        if (!reader.HeadComplete())
            return false;
        try {
            reader.FeedEnd();
        } catch (const ExchangeError&) {
            return false;
        }
        return true;
    }
}

bool WebClient::KeepAlive(const ResponseReader& reader, bool post, bool peerClosed) const {
    if (peerClosed || reader.ExtraBytes())
        return false;
    const ResponseHead& head = reader.Head();
    // After a 1xx other than 100 the peer may speak another protocol, and bytes after a 304
    // belong to no message: neither leaves the connection at a message boundary.
    if (reader.Framing() == BodyFraming::Discard &&
        (head.statusCode < 200 || reader.DiscardedBytes() > 0))
        return false;
    const std::string* connection = head.Find("Connection");
    const std::string* proxyConnection = head.Find("Proxy-Connection");
    const std::string connectionValue = connection ? WithoutBlanks(*connection) : std::string();
    const std::string proxyValue =
        proxyConnection ? WithoutBlanks(*proxyConnection) : std::string();
    if (post) // an HTTP/1.0 request: the peer must offer to keep the connection
        return connectionValue == "keep-alive" || proxyValue == "keep-alive";
    return connectionValue != "close" && proxyValue != "close";
}

std::string WebClient::Exchange(const UrlParts& url, bool post, const std::string& contentType,
                                std::string body) {
    const Deadline deadline = std::chrono::steady_clock::now() + m_timeouts.exchange;
    const CookieRequest cookieRequest{url.host, url.port, url.path};
    m_cookies.RemoveExpired(m_clock->Now());

    HttpRequest request;
    request.method = post ? "POST" : "GET";
    request.version = post ? "1.0" : "1.1";
    request.target = url.target;
    request.host = url.host;
    request.port = url.port;
    request.contentType = contentType;
    request.cookies = m_cookies.HeaderFor(cookieRequest);
    request.hasBody = post;
    request.body = std::move(body);

    EnsureConnection(url, !post, deadline);
    m_reusable = false;
    // A call that fails before the response is complete leaves the connection mid-message.
    ClosesUnlessReleased guard(m_connection);

    ResponseReader reader([&](const ResponseHead& head) {
        m_cookies.TakeFromHead(head, cookieRequest, m_clock->Now());
    });
    bool peerClosed = false;
    bool sent = false;
    try {
        m_connection.SendAll(SerializeRequest(request), m_timeouts.idleRead, deadline);
        sent = true;
    } catch (const ExchangeError& failure) {
        // A server may answer before it has taken the whole request (a 413 for a body too
        // large) and close, which resets the connection while we still send: its answer is
        // what the user should read, as curl shows it.
        if (failure.SocketError() == 0 || !ReadAnswerAfterReset(reader, deadline))
            throw;
        peerClosed = true;
    }
    if (sent)
        ReadResponse(reader, peerClosed, deadline);
    guard.Release();

    m_reusable = KeepAlive(reader, post, peerClosed);
    if (!m_reusable)
        m_connection.Close();

    const ResponseHead& head = reader.Head();
    if (reader.Fails())
        // The status line's bytes above 127 are read as Latin-1.
        throw ExchangeError(Latin1ToUtf8(head.statusLine), head.statusCode);
    const std::string* contentTypeHeader = head.Find("Content-Type");
    return DecodeBody(reader.Body(), contentTypeHeader ? *contentTypeHeader : std::string_view());
}

} // namespace pinpost::lookup
