/*
 * Checks, repairs and produces UTF-8. ReadUtf8Prefix judges one sequence at the start of a text,
 * and both the validity check and the repair rest on it. The functions that walk a whole text
 * first pass over its ASCII run with AsciiPrefixLength, then deal with one other sequence or byte,
 * and repeat until nothing is left.
 */
#include "Utf8.h"

#include <cstdint>
#include <cstring>

namespace pinpost {

namespace {

struct Utf8Prefix {
    std::size_t length; // of the sequence, or of the maximal ill-formed subpart
    bool wellFormed;
};

// How `text` (not empty) starts: with a well-formed sequence, or with an ill-formed one whose
// maximal subpart is `length` bytes long.
Utf8Prefix ReadUtf8Prefix(std::string_view text) {
    // Read as unsigned: where char is signed, bytes from 0x80 up would be negative and pass the
    // lead < 0x80 test.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80)
        return {1, true};
    std::size_t length = 0;
    // The second byte's range carries the rules against overlong forms, surrogates and code
    // points above U+10FFFF.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        // Continuation bytes, C0, C1 and F5 to FF can start no sequence, so the byte stands alone
        // as ill-formed.
        return {1, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        // The text ends inside the sequence: E2 82 alone gives length 2, ill-formed.
        if (i >= text.size())
            return {i, false};
        const std::uint8_t next = byte(i);
        const bool fits = i == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        // The byte that does not fit is left out, to be read as a new start: E2 82 41 gives length
        // 2 and keeps the 41, while ED A0 80 fails at once and gives 1.
        if (!fits)
            return {i, false};
    }
    return {length, true};
}

} // namespace

std::size_t Utf8SequenceLength(std::string_view text) {
    if (text.empty())
        return 0;
    const Utf8Prefix prefix = ReadUtf8Prefix(text);
    return prefix.wellFormed ? prefix.length : 0;
}

std::size_t AsciiPrefixLength(std::string_view text) {
    std::size_t i = 0;
    for (std::uint64_t word; i + 8 <= text.size(); i += 8) {
        // Copied rather than read through a cast pointer, since the text may start at any
        // alignment.
        std::memcpy(&word, text.data() + i, 8);
        // One set top bit means a byte of 0x80 or more among the eight; the loop below then finds
        // its exact place, and also covers a tail shorter than eight.
        if ((word & 0x8080808080808080ull) != 0)
            break;
    }
    while (i < text.size() && static_cast<std::uint8_t>(text[i]) < 0x80)
        ++i;
    return i;
}

bool IsValidUtf8(std::string_view text) {
    while (!text.empty()) {
        text.remove_prefix(AsciiPrefixLength(text));
        if (text.empty())
            break;
        const std::size_t length = Utf8SequenceLength(text);
        // Zero must end the walk here, as removing no bytes would repeat it for ever.
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        // U+20AC, for example, splits into 2, 02 and 2C, giving E2 82 AC.
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    while (!bytes.empty()) {
        // Pages are mostly ASCII: copy such runs whole.
        const std::size_t ascii = AsciiPrefixLength(bytes);
        out.append(bytes.data(), ascii);
        bytes.remove_prefix(ascii);
        if (!bytes.empty()) {
            // The unsigned cast keeps E9 as U+00E9, written C3 A9; a negative char would become a
            // huge code point.
            AppendUtf8(out, static_cast<unsigned char>(bytes.front()));
            bytes.remove_prefix(1);
        }
    }
    return out;
}

std::string ToWellFormedUtf8(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t ascii = AsciiPrefixLength(bytes);
        out.append(bytes.data(), ascii);
        bytes.remove_prefix(ascii);
        if (bytes.empty())
            break;
        const Utf8Prefix prefix = ReadUtf8Prefix(bytes);
        if (prefix.wellFormed)
            out.append(bytes.data(), prefix.length);
        else
            out.append(kReplacement);
        // The length is at least 1 even for an ill-formed start, so each round moves forward.
        bytes.remove_prefix(prefix.length);
    }
    return out;
}

} // namespace pinpost
