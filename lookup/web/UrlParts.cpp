/*
 * Cuts a URL into host, port, path and request target by narrowing string views over one local
 * copy. The authority is split off first, then the query, then the fragment, and only the
 * remaining pieces are escaped, so the separators are found in the raw text.
 */
#include "UrlParts.h"

#include "ExchangeError.h"

namespace pinpost::lookup {

namespace {

// "%" is not in the set, so a "%20" already in the URL passes through and is not encoded twice.
bool NeedsEscape(unsigned char c) {
    return c <= 0x20 || c >= 0x7F;
}

std::string Escape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // A plain char may be negative, and shifting it would index outside kHex. As unsigned,
        // byte 0xE9 gives "%E9".
        const auto c = static_cast<unsigned char>(ch);
        if (NeedsEscape(c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

// An empty port is the default one, as with no port at all.
std::uint16_t ParsePort(std::string_view text) {
    if (text.empty())
        return 80;
    unsigned value = 0;
    // A longer text is refused even if its digits overflow `value` below, since the flag is
    // already false.
    bool number = text.size() <= 5;
    for (char c : text) {
        if (c < '0' || c > '9') {
            number = false;
            break;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (!number || value < 1 || value > 65535)
        throw ExchangeError("The URL's port is not a number from 1 to 65535: " + std::string(text));
    return static_cast<std::uint16_t>(value);
}

} // namespace

UrlParts SplitUrl(std::string_view input) {
    std::string url(input);
    for (char& c : url)
        if (c == '\\')
            c = '/';
    std::string_view rest(url);
    if (const auto scheme = rest.find("://"); scheme != std::string_view::npos)
        rest.remove_prefix(scheme + 3);

    const auto authorityEnd = rest.find_first_of("/?");
    const std::string_view authority = rest.substr(0, authorityEnd);
    // The npos case needs its own branch because substr throws when it starts past the end.
    rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);

    UrlParts parts;
    if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        parts.host = authority.substr(0, colon);
        parts.port = ParsePort(authority.substr(colon + 1));
    } else {
        parts.host = authority;
    }

    std::string_view query;
    const auto questionMark = rest.find('?');
    std::string_view path = rest.substr(0, questionMark);
    if (questionMark != std::string_view::npos)
        query = rest.substr(questionMark + 1);

    // Only the last segment loses a fragment: a "#" earlier in the path is an ordinary byte.
    const auto lastSlash = path.rfind('/');
    // Searching from the last slash turns "/a#b/c#d" into "/a#b/c".
    const auto hash = path.find('#', lastSlash == std::string_view::npos ? 0 : lastSlash);
    if (hash != std::string_view::npos)
        path = path.substr(0, hash);

    // "host?x=1" has no path, so its target becomes "/?x=1".
    parts.path = path.empty() ? "/" : Escape(path);
    parts.target = parts.path;
    // A bare "?" at the end is dropped: "/a?" gives the target "/a".
    if (!query.empty()) {
        parts.target += '?';
        parts.target += Escape(query);
    }
    return parts;
}

} // namespace pinpost::lookup
