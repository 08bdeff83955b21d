#pragma once

#include <string>
#include <string_view>

namespace pinpost::cli {

// Page text as plain text: character references (decimal "&#233;", hexadecimal "&#xE9;") and
// the named references of HTML 4 for ASCII and Latin-1 ("&amp;", "&lt;", "&eacute;" ...)
// become their characters. Anything else, an "&" that starts no reference included, stays as
// it is, so "A&B" is still "A&B". A reference to no character (0, a surrogate, above U+10FFFF)
// becomes U+FFFD. UTF-8 in and out. Pure.
std::string DecodeHtmlEntities(std::string_view text);

} // namespace pinpost::cli
