/*
 * Two tests on the text of a name, with no DNS lookup. The strict one does its checks of length,
 * dots, characters and last label first and makes its copy only for a name that passes them.
 */
#include "HostName.h"

#include <algorithm>
#include <arpa/inet.h>
#include <string>

namespace pinpost::store {

namespace {

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

bool EndsInAlphabeticLabel(std::string_view name) {
    if (name.ends_with('.'))
        name.remove_suffix(1);
    // Without a dot the whole name is its own last label: "localhost" passes, "300" does not, nor
    // does an empty name.
    const std::size_t dot = name.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? name : name.substr(dot + 1);
    return std::any_of(last.begin(), last.end(), IsLetter);
}

bool IsStrictHostName(std::string_view name) {
    // Only one dot is dropped, so "example.." still ends in a dot and is refused below.
    if (name.ends_with('.'))
        name.remove_suffix(1);
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.back() == '.' ||
        name.find("..") != std::string_view::npos)
        return false;
    const bool allowed = std::all_of(name.begin(), name.end(), [](char c) {
        return IsLetter(c) || IsDigit(c) || c == '-' || c == '.';
    });
    if (!allowed || !EndsInAlphabeticLabel(name))
        return false;
    // "0x7f" has a letter in its one label, yet inet_aton reads it as 127.
    const std::string text(name);
    in_addr v4{};
    in6_addr v6{};
    // The two report differently: inet_aton gives 0 for text it cannot read, inet_pton gives 1 for
    // text it can.
    return inet_aton(text.c_str(), &v4) == 0 && inet_pton(AF_INET6, text.c_str(), &v6) != 1;
}

} // namespace pinpost::store
