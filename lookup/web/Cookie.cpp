/*
 * Turns cookie header text and date strings into Cookie values that CookieStore can judge and
 * keep. ReadAttributes cuts a header into name and value pairs; the first pair becomes the cookie
 * itself, and ApplyAttribute folds the later ones into it in order. Values keep their quotes
 * through the cutting, so separators inside quoted text survive until Unquote strips them. A
 * missing cookie name drops the cookie, while an unreadable attribute value is ignored or replaced
 * by a default. Nothing is remembered between calls; the caller supplies the current time.
 */
#include "Cookie.h"

#include "AsciiText.h"

#include <ctime>
#include <limits>

namespace pinpost::lookup {

namespace {

// Real cookies carry a handful of attributes and a header a few cookies; a peer sending
// thousands only costs us time and memory, so the rest are not kept.
constexpr std::size_t kMaxAttributes = 32;
constexpr std::size_t kMaxCookiesPerHeader = 32;

struct Attribute {
    std::string name;
    std::string value;
    // Tells "=x" from an empty segment. The former is kept with an empty name, so at the front it
    // makes the parsers refuse the cookie instead of taking the next attribute for it.
    bool hasValue = false;
};

std::string Unquote(std::string_view value) {
    value = ascii::Trim(value);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return std::string(value);
    std::string out;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        // A backslash right before the closing quote has nothing to escape and stays as text.
        if (value[i] == '\\' && i + 2 < value.size())
            ++i;
        out += value[i];
    }
    return out;
}

// Shared by Max-Age, Version and Port. Takes an optional sign and then digits only; empty or mixed
// text gives nothing.
std::optional<long long> ParseSeconds(std::string_view text) {
    text = ascii::Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Once this reaches 3,162,240,000, further digits are checked but not added, so it cannot
    // overflow: fourteen nines give 9,999,999,999.
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Anything beyond a century is as good as forever.
        if (value < 100LL * 366 * 24 * 3600)
            value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// Zero or a negative count gives now itself, which CookieStore::RemoveExpired already treats as
// expired. The limit is compared before adding because the sum itself could overflow.
UnixSeconds AfterSeconds(Cookie::TimePoint now, long long seconds) {
    const UnixSeconds start = ToUnixSeconds(now);
    if (seconds <= 0)
        return start;
    if (start > std::numeric_limits<UnixSeconds>::max() - seconds)
        return std::numeric_limits<UnixSeconds>::max();
    return start + seconds;
}

void ApplyAttribute(Cookie& cookie, const Attribute& attribute, Cookie::TimePoint now,
                    bool& hasMaxAge) {
    const std::string name = ascii::ToLower(attribute.name);
    if (name == "domain") {
        cookie.domain = ascii::ToLower(Unquote(attribute.value));
        // An empty Domain counts as not given, so the store derives one from the host.
        cookie.hasDomain = !cookie.domain.empty();
    } else if (name == "path") {
        cookie.path = Unquote(attribute.value);
        cookie.hasPath = !cookie.path.empty();
    } else if (name == "max-age") {
        if (const auto seconds = ParseSeconds(Unquote(attribute.value))) {
            cookie.expires = AfterSeconds(now, *seconds);
            // Set only when the value parsed, so a malformed Max-Age leaves Expires in force.
            hasMaxAge = true;
        }
    } else if (name == "expires") {
        // Max-Age wins over Expires wherever it stands.
        if (!hasMaxAge) {
            if (const auto when = ParseCookieDate(Unquote(attribute.value)))
                cookie.expires = *when;
        }
    } else if (name == "secure") {
        cookie.secure = true;
    } else if (name == "version") {
        const auto version = ParseSeconds(Unquote(attribute.value));
        // Unreadable or outside 1 to 999 becomes 0, which the store refuses for a SetCookie2
        // cookie.
        cookie.version =
            version && *version > 0 && *version < 1000 ? static_cast<int>(*version) : 0;
    } else if (name == "port") {
        cookie.hasPorts = true;
        cookie.ports.clear();
        const std::string list = Unquote(attribute.value);
        std::size_t start = 0;
        // The list "80,x,70000" keeps only 80. If no entry is usable, ports stays empty, which the
        // store takes to mean the request port.
        while (start <= list.size()) {
            const std::size_t end = std::min(list.find(',', start), list.size());
            const auto port = ParseSeconds(std::string_view(list).substr(start, end - start));
            if (port && *port >= 0 && *port <= 65535)
                cookie.ports.push_back(static_cast<std::uint16_t>(*port));
            start = end + 1;
        }
    } else if (name == "discard") {
        cookie.expires.reset();
    }
}

// Splits "a=b; c=d" at ";" (and at "," when `commaEndsCookie`), honouring quoted strings.
// Stops after a "," and reports where the next cookie begins.
std::vector<Attribute> ReadAttributes(std::string_view& text, bool commaEndsCookie) {
    std::vector<Attribute> attributes;
    Attribute current;
    std::string* target = &current.name;
    bool inQuotes = false;
    // Segments past the limit are dropped here but still scanned, so the text advances to the
    // right place. The target must go back to the name, since it may still point at the value.
    auto finish = [&] {
        current.name = std::string(ascii::Trim(current.name));
        if ((!current.name.empty() || current.hasValue) && attributes.size() < kMaxAttributes)
            attributes.push_back(std::move(current));
        current = Attribute{};
        target = &current.name;
    };
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            *target += c;
            // An escaped quote does not close the string. Both characters are kept, because
            // Unquote resolves the escape later.
            if (c == '\\' && i + 1 < text.size())
                *target += text[++i];
            else if (c == '"')
                inQuotes = false;
            continue;
        }
        if (c == '"' && target == &current.value) {
            inQuotes = true;
            *target += c;
        } else if (c == '=' && target == &current.name) {
            current.hasValue = true;
            target = &current.value;
        } else if (c == ';') {
            finish();
        } else if (c == ',' && commaEndsCookie) {
            // Steps past the comma, so the caller's next read starts at the next cookie.
            ++i;
            break;
        } else {
            *target += c;
        }
    }
    finish();
    text.remove_prefix(i);
    return attributes;
}

// Zero-based, as tm_mon expects, and decided by the first three letters: "March" and "mar" both
// give 2. Weekday names give -1, so the date parser tries the next word.
int MonthFromName(std::string_view token) {
    static constexpr const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                              "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() < 3)
        return -1;
    const std::string prefix = ascii::ToLower(token.substr(0, 3));
    for (int i = 0; i < 12; ++i)
        if (prefix == kMonths[i])
            return i;
    return -1;
}

bool IsDateSeparator(char c) {
    return c == ' ' || c == ',' || c == '-' || c == '\t';
}

bool AllDigits(std::string_view token) {
    if (token.empty())
        return false;
    for (char c : token)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

UnixSeconds ToUnixSeconds(Cookie::TimePoint when) {
    // A plain duration_cast rounds toward zero, so half a second before the epoch would give 0
    // instead of -1.
    return std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count();
}

// Tokens are told apart by shape more than by position, which lets one loop read all the accepted
// forms. A field still at -1 was not found; minute and second may stay 0, but a time token is
// required to set the hour.
std::optional<UnixSeconds> ParseCookieDate(std::string_view text) {
    int day = -1, month = -1, year = -1, hour = -1, minute = 0, second = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsDateSeparator(text[i]))
            ++i;
        std::size_t end = i;
        while (end < text.size() && !IsDateSeparator(text[end]))
            ++end;
        const std::string_view token = text.substr(i, end - i);
        i = end;
        if (token.empty())
            continue;
        if (token.find(':') != std::string_view::npos) {
            int parts[3] = {0, 0, 0};
            int count = 0;
            std::size_t start = 0;
            while (count < 3 && start <= token.size()) {
                const std::size_t colon = std::min(token.find(':', start), token.size());
                const std::string_view part = token.substr(start, colon - start);
                if (!AllDigits(part) || part.size() > 2)
                    return std::nullopt;
                parts[count++] = (part[0] - '0') * (part.size() == 2 ? 10 : 1) +
                                 (part.size() == 2 ? part[1] - '0' : 0);
                start = colon + 1;
            }
            hour = parts[0], minute = parts[1], second = parts[2];
        } else if (AllDigits(token)) {
            if (token.size() > 4)
                return std::nullopt;
            // The four-digit limit above keeps stoi within range.
            const int value = std::stoi(std::string(token));
            // The first short number from 1 to 31 is the day and the next number is the year: 05
            // then 24 gives day 5 and year 2024. Two-digit years turn at 70, so 69 is 2069 and 70
            // is 1970.
            if (day < 0 && token.size() <= 2 && value >= 1 && value <= 31)
                day = value;
            else if (year < 0)
                year = token.size() <= 2 ? (value < 70 ? 2000 + value : 1900 + value) : value;
        } else if (month < 0) {
            month = MonthFromName(token);
        }
    }
    // Second 60 admits a leap second, which timegm carries into the next minute.
    if (day < 0 || month < 0 || year < 1601 || hour < 0 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // The fields are read as UTC; mktime would shift them by the machine's time zone.
    return static_cast<UnixSeconds>(timegm(&fields));
}

std::optional<Cookie> ParseSetCookie(std::string_view header, Cookie::TimePoint now) {
    const std::vector<Attribute> attributes = ReadAttributes(header, false);
    if (attributes.empty() || attributes.front().name.empty())
        return std::nullopt;
    Cookie cookie;
    cookie.kind = CookieKind::SetCookie;
    cookie.name = attributes.front().name;
    // Quotes remain part of the value here, whereas ParseSetCookie2 removes them.
    cookie.value = std::string(ascii::Trim(attributes.front().value));
    bool hasMaxAge = false;
    for (std::size_t i = 1; i < attributes.size(); ++i)
        ApplyAttribute(cookie, attributes[i], now, hasMaxAge);
    return cookie;
}

std::vector<Cookie> ParseSetCookie2(std::string_view header, Cookie::TimePoint now) {
    std::vector<Cookie> cookies;
    // ReadAttributes consumes at least one character of a non-empty header, so the loop ends even
    // when nameless cookies are skipped. Only kept cookies count toward the limit.
    while (!ascii::Trim(header).empty() && cookies.size() < kMaxCookiesPerHeader) {
        const std::vector<Attribute> attributes = ReadAttributes(header, true);
        if (attributes.empty() || attributes.front().name.empty())
            continue;
        Cookie cookie;
        cookie.kind = CookieKind::SetCookie2;
        cookie.name = attributes.front().name;
        cookie.value = Unquote(attributes.front().value);
        bool hasMaxAge = false;
        for (std::size_t i = 1; i < attributes.size(); ++i)
            ApplyAttribute(cookie, attributes[i], now, hasMaxAge);
        cookies.push_back(std::move(cookie));
    }
    return cookies;
}

} // namespace pinpost::lookup
