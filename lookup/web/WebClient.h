#pragma once

#include "CookieStore.h"
#include "SystemClock.h"
#include "SystemResolver.h"
#include "TcpConnection.h"
#include "UrlParts.h"
#include "WebExchange.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace pinpost::lookup {

class ResponseReader;

// Bounds on waiting. The exchange would otherwise wait as long as the system lets it.
// The window answers no input while an exchange runs, so every exchange has an end: a server
// that drips one byte at a time cannot hold it longer than `exchange`.
struct WebTimeouts {
    std::chrono::milliseconds resolve{10'000};   // a host name's address: socket error 11002
    std::chrono::milliseconds connect{10'000};   // "Connect timed out."
    std::chrono::milliseconds idleRead{15'000};  // silence while reading: "Read timed out."
    std::chrono::milliseconds exchange{60'000};  // from the look-up to the last byte: likewise
    std::chrono::milliseconds afterInterim{100}; // how long the rest of a failing 1xx/304 is read
};

// The program's HTTP client: plain HTTP/1.x over TCP, cookies in memory, at most one kept
// connection. PostForm always opens a fresh connection; GetPage reuses the kept one when it goes
// to the same host (case ignored) and port, the last response allowed it and the peer has not
// closed it. Redirects are never followed. Any failure throws ExchangeError; the client stays
// usable afterwards.
class WebClient final : public WebExchange {
public:
    explicit WebClient(
        std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>(),
        WebTimeouts timeouts = {},
        std::shared_ptr<const HostResolver> resolver = std::make_shared<SystemResolver>());

    std::string PostForm(const std::string& url, const std::string& fieldName,
                         const std::string& fieldValue) override;
    std::string GetPage(const std::string& url) override;

    const CookieStore& Cookies() const { return m_cookies; }

private:
    std::string Exchange(const UrlParts& url, bool post, const std::string& contentType,
                         std::string body);
    using Deadline = std::chrono::steady_clock::time_point;

    void EnsureConnection(const UrlParts& url, bool mayReuse, Deadline deadline);
    void ReadResponse(ResponseReader& reader, bool& peerClosed, Deadline deadline);
    // After a socket failure: reads what the peer answered before it. True when a whole head
    // (and what came of its body) is in `reader`.
    bool ReadAnswerAfterReset(ResponseReader& reader, Deadline deadline);
    bool KeepAlive(const ResponseReader& reader, bool post, bool peerClosed) const;

    std::shared_ptr<const Clock> m_clock;
    WebTimeouts m_timeouts;
    std::shared_ptr<const HostResolver> m_resolver;
    CookieStore m_cookies;
    TcpConnection m_connection;
    std::string m_connectionHost; // lower case
    std::uint16_t m_connectionPort = 0;
    bool m_reusable = false;
    std::vector<char> m_readBuffer; // what a read hands over, reused from one response to the next
};

} // namespace pinpost::lookup
