#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pinpost::lookup {

// Windows code page numbers: the charset table maps names onto them.
namespace codepage {
inline constexpr int kUtf16Le = 1200;
inline constexpr int kWindows1252 = 1252;
inline constexpr int kLatin1 = 28591;
inline constexpr int kUtf8 = 65001;
} // namespace codepage

// The code page a charset name (an IANA name or alias, case ignored) is decoded with;
// ISO-8859-1 for a name the table does not know.
int CodePageForCharset(std::string_view name);

// Every name the table knows, lower case.
std::vector<std::string_view> KnownCharsetNames();

// The "charset" parameter of a Content-Type value (names compared without regard to case,
// quotes removed), or empty.
std::string CharsetParameter(std::string_view contentType);

// Decodes bytes in a code page to well-formed UTF-8. Nothing is dropped: a byte a single-byte
// code page leaves undefined becomes the code point of the same value; a malformed sequence in a
// multi-byte encoding becomes U+FFFD (in UTF-8, one for each maximal ill-formed subpart).
std::string DecodeToUtf8(std::string_view bytes, int codePage);

// The body as text, by the charset of its Content-Type value.
std::string DecodeBody(std::string_view body, std::string_view contentType);

} // namespace pinpost::lookup
