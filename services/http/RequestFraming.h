#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pinpost::http {

// Where one request ends in the bytes a connection has received so far, found before the HTTP
// library sees any of them, so that only whole requests reach a worker thread.
//
// The head ends at its first empty line (the first "\n\r\n"). The body is as long as the one
// "Content-Length" gives, when that is a plain decimal number of at most `maxBody`, and there is
// no "Transfer-Encoding". Any other head frames no body: the request screen refuses such a
// request from its head alone, so its body is never needed.
struct RequestFrame {
    enum class Kind {
        Incomplete, // more bytes are needed
        Complete,   // `length` bytes hold the request
        Overlong,   // no end of head within `maxHead` bytes: the library refuses what there is
    };
    Kind kind = Kind::Incomplete;
    std::size_t headLength = 0; // 0 until the head has ended
    std::size_t length = 0;
};

RequestFrame FrameRequest(std::string_view received, std::size_t maxHead, std::size_t maxBody);

// The request with its header lines called `name` (in any case) left out; `headLength` from
// FrameRequest.
std::string WithoutHeader(std::string_view request, std::size_t headLength, std::string_view name);

// The whole request `frame` found at the start of `received`, as a worker is given it: without
// "Range". Pages are small and made per request, so a range is never worth answering, and one
// header of many ranges would otherwise make a multipart answer many times the page's size.
std::string RequestToServe(std::string_view received, const RequestFrame& frame);

// True when the head asks for "100 Continue" before its body is sent.
bool ExpectsContinue(std::string_view head);

} // namespace pinpost::http
