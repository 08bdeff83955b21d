/*
 * Scans text once from left to right, copying everything between ampersands unchanged and trying
 * each ampersand as the start of a reference. The body up to a nearby semicolon goes either to the
 * numeric parser or to the name tables, and the resulting code point is appended as UTF-8. A
 * result of 0 means "no reference here", which works because the numeric parser never returns 0.
 * Decoded characters are not scanned again, so "&amp;lt;" becomes "&lt;" and goes no further.
 */
#include "HtmlEntities.h"

#include "Utf8.h"

#include <array>
#include <cstdint>

namespace pinpost::cli {

namespace {

struct NamedEntity {
    std::string_view name;
    char32_t codePoint;
};

constexpr NamedEntity kAscii[] = {
    {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''},
};

// U+00A0 to U+00FF in order, as HTML 4 names them.
constexpr std::array<std::string_view, 96> kLatin1 = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

// Stands in for numeric references that name no character. Being nonzero, it also keeps them apart
// from the 0 that means "leave the text alone".
constexpr char32_t kReplacement = 0xFFFD;
constexpr std::size_t kLongestReference = 10; // "&#x10FFFF;" and every name fit

bool IsDigit(char c, bool hex) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// Expects a character IsDigit has accepted. Setting bit 0x20 folds upper case to lower, so "F" and
// "f" both give 15.
int DigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// The code point of a numeric reference's digits, or U+FFFD for one that names no character.
char32_t NumericReference(std::string_view digits, bool hex) {
    std::uint32_t value = 0;
    for (const char c : digits) {
        value = value * (hex ? 16U : 10U) + static_cast<std::uint32_t>(DigitValue(c));
        // Checked after every digit, so the value before a multiplication is at most 0x10FFFF and
        // 32 bits cannot overflow, however many digits come.
        if (value > 0x10FFFF)
            return kReplacement;
    }
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF))
        return kReplacement;
    return value;
}

// The character a named reference stands for, or 0 when the name is none we know.
char32_t NamedReference(std::string_view name) {
    for (const NamedEntity& entity : kAscii)
        if (entity.name == name)
            return entity.codePoint;
    // The position in the table is the offset from U+00A0: "eacute" is at index 73, and 160 + 73 =
    // 233, U+00E9. Inserting or moving a name would shift every later character. Names match by
    // case, so "Eacute" is a different letter.
    for (std::size_t i = 0; i < kLatin1.size(); ++i)
        if (kLatin1[i] == name)
            return static_cast<char32_t>(0xA0 + i);
    return 0;
}

} // namespace

std::string DecodeHtmlEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        i = amp + 1;
        // The search window ends shortly after the ampersand, so a semicolon counts only when at
        // most 10 characters stand before it. This also keeps text with many ampersands and no
        // semicolon from being searched to its end each time.
        const std::size_t semicolon = text.substr(0, amp + 2 + kLongestReference).find(';', i);
        char32_t decoded = 0;
        if (semicolon != std::string_view::npos) {
            const std::string_view body = text.substr(i, semicolon - i);
            if (body.size() >= 2 && body[0] == '#') {
                const bool hex = body[1] == 'x' || body[1] == 'X';
                const std::string_view digits = body.substr(hex ? 2 : 1);
                // "&#x;" has no digits and must stay as text, so an empty run does not count as
                // all digits.
                bool allDigits = !digits.empty();
                for (const char c : digits)
                    allDigits = allDigits && IsDigit(c, hex);
                if (allDigits)
                    decoded = NumericReference(digits, hex);
            } else {
                decoded = NamedReference(body);
            }
        }
        if (decoded == 0) {
            // Only the ampersand is consumed. Scanning resumes right behind it, so a real
            // reference inside the rejected stretch, as in "& &lt;", is still found.
            out += '&';
            continue;
        }
        AppendUtf8(out, decoded);
        i = semicolon + 1;
    }
    return out;
}

} // namespace pinpost::cli
