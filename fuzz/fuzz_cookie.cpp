// Feeds arbitrary header values to the cookie parsers and the store, and checks that nothing a
// server sends can put a line break into our Cookie header.
#include "Cookie.h"
#include "CookieStore.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::uint8_t selector = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto now = std::chrono::system_clock::from_time_t(1'700'000'000);

    static constexpr const char* kHosts[] = {"www.example.com", "example.com",     "127.0.0.1",
                                             "intranet",        "a.b.example.com", "EXAMPLE.org"};
    pinpost::lookup::CookieRequest request;
    request.host = kHosts[selector % 6];
    request.port = (selector & 8) ? 8080 : 80;
    request.path = (selector & 16) ? "/dir/page" : "/";

    pinpost::lookup::ResponseHead head;
    head.statusCode = 200;
    const auto split = input.find('\n');
    head.fields.push_back({"Set-cookie", std::string(input.substr(0, split))});
    if (split != std::string_view::npos)
        head.fields.push_back({"Set-cookie2", std::string(input.substr(split + 1))});

    (void)pinpost::lookup::ParseCookieDate(input);
    pinpost::lookup::CookieStore store;
    store.TakeFromHead(head, request, now);
    store.RemoveExpired(now);
    const std::string header = store.HeaderFor(request);
    // The header goes into our request head as it is: printable ASCII only.
    for (char c : header)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            std::abort();
    return 0;
}
