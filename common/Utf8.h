#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pinpost {

// The length of the well-formed UTF-8 sequence that `text` starts with (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF), or 0 when it starts with none (or is empty).
std::size_t Utf8SequenceLength(std::string_view text);

// How many bytes `text` starts with that are ASCII (below 0x80). Pages are mostly ASCII, so this
// steps eight bytes at a time.
std::size_t AsciiPrefixLength(std::string_view text);

// True when the whole of `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// Appends one code point (up to U+10FFFF) in UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

// ISO-8859-1 bytes as UTF-8: every byte is the code point of its value.
std::string Latin1ToUtf8(std::string_view bytes);

// `bytes` as well-formed UTF-8: well-formed sequences are kept, and each maximal subpart of an
// ill-formed sequence (the longest start of a sequence that could still have been well-formed,
// or else one byte) becomes U+FFFD, as the Unicode standard recommends.
std::string ToWellFormedUtf8(std::string_view bytes);

} // namespace pinpost
