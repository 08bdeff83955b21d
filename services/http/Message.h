#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pinpost::http {

// Compares header names as HTTP does, without regard to ASCII case.
struct HeaderNameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

using Headers = std::multimap<std::string, std::string, HeaderNameLess>;

// A request as a site's handlers see it: parsed and screened, body already taken apart.
struct Request {
    std::string method; // "GET", "HEAD" or "POST"
    std::string path;   // decoded, without the query
    Headers headers;
    // Query parameters and URL-encoded form fields, decoded.
    std::multimap<std::string, std::string> params;
    // multipart/form-data fields, by name.
    std::multimap<std::string, std::string> formFields;
    std::string remoteAddress; // the client's IP address

    // The first value of a query parameter; nothing when absent.
    std::optional<std::string> Param(const std::string& name) const;
    // The first value of a form field, multipart or URL-encoded; nothing when absent.
    std::optional<std::string> FormField(const std::string& name) const;
};

// What a handler answers.
struct Response {
    int status = 200;
    std::string contentType;
    std::string body;
};

// The reason phrase HTTP gives a status ("Not Found"); "Error" for one it does not name here.
const char* ReasonPhrase(int status);

} // namespace pinpost::http
