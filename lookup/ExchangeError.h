#pragma once

#include "Exception.h"

#include <cstdint>

namespace pinpost::lookup {

// A failed web exchange. The message is final; the status code is set when the response decided
// the failure (-1 when its status line held no number), the socket error when a socket or
// resolver call failed (Windows Sockets numbering, as users of the tool know it).
class ExchangeError : public Exception {
public:
    explicit ExchangeError(std::string message, std::int32_t statusCode = 0,
                           std::int32_t socketError = 0)
        : Exception(std::move(message)), m_statusCode(statusCode), m_socketError(socketError) {}

    std::int32_t StatusCode() const noexcept { return m_statusCode; }
    std::int32_t SocketError() const noexcept { return m_socketError; }
    const char* ClassName() const noexcept override { return "ExchangeError"; }

private:
    std::int32_t m_statusCode;
    std::int32_t m_socketError;
};

} // namespace pinpost::lookup
