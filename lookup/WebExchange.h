#pragma once

#include <string>

namespace pinpost::lookup {

// The two exchanges the lookup makes. Both block until the response has been read and return
// its body decoded to UTF-8 text, or throw ExchangeError.
class WebExchange {
public:
    virtual ~WebExchange() = default;

    // POSTs a multipart/form-data body holding one text field.
    virtual std::string PostForm(const std::string& url, const std::string& fieldName,
                                 const std::string& fieldValue) = 0;
    virtual std::string GetPage(const std::string& url) = 0;
};

} // namespace pinpost::lookup
