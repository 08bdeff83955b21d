#pragma once

#include "Message.h"

#include <cstddef>
#include <string>

namespace pinpost::http {

// The checks every request passes before the server reads its body, so that no body larger than
// `maxBody` is ever taken in: the HTTP library, left alone, would read a chunked or unsized
// request body to its end.
//
// Returns 0 when the request may go on, else the status to refuse it with:
// 405 for a method other than GET, HEAD and POST; 411 for a "Transfer-Encoding" header, or a
// POST without "Content-Length"; 400 for a "Content-Length" that is not one plain decimal
// number; 413 for a body longer than `maxBody`; 415 for a "Content-Encoding" header.
int ScreenRequest(const std::string& method, const Headers& headers, std::size_t maxBody);

} // namespace pinpost::http
