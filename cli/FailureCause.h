#pragma once

#include "WebClient.h"

#include <cstdint>
#include <string>

namespace pinpost::cli {

// A failed exchange in words a user can act on.
struct FailureCause {
    std::string kind;  // a stable token: refused, timeout, resolve, unreachable, reset, closed,
                       // http_status, bad_response, too_large, network, other
    std::string cause; // plain words, one line, e.g. "HTTP 404 Not Found"
    // The failure is the service's, not the target's (nothing listens, its host has no address,
    // no route to it): every further target would fail the same way.
    bool serviceDown = false;
};

// Explains a failed exchange from what its ExchangeError carries: the window's message, the
// status code and the socket error. `defaultService` tells whether the service URL is the one
// pinpostd listens on out of the box, so that a refusal can say how to start it; `timeouts`
// are the bounds the exchange ran under, so that a time-out can say how long was waited. Pure.
FailureCause ExplainExchangeFailure(const std::string& message, std::int32_t statusCode,
                                    std::int32_t socketError, bool defaultService,
                                    const lookup::WebTimeouts& timeouts);

} // namespace pinpost::cli
