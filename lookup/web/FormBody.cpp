#include "FormBody.h"

#include <cstdio>

namespace pinpost {

namespace {

int TwoDigits(int value) {
    return ((value % 100) + 100) % 100;
}

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t SequenceLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    unsigned min = 0;
    unsigned codePoint = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, codePoint = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, codePoint = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (c & 0x3Fu);
    }
    if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::string FormBoundary(const LocalTime& time) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%02d%02d%02d%02d%02d%02d%03d", TwoDigits(time.month),
                  TwoDigits(time.day), TwoDigits(time.year), TwoDigits(time.hour),
                  TwoDigits(time.minute), TwoDigits(time.second),
                  ((time.millisecond % 1000) + 1000) % 1000);
    return std::string("--------") + digits;
}

std::string SevenBitText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        if (static_cast<unsigned char>(utf8[0]) < 0x80) {
            out += utf8[0];
            utf8.remove_prefix(1);
            continue;
        }
        const std::size_t length = SequenceLength(utf8);
        out += '?';
        utf8.remove_prefix(length == 0 ? 1 : length);
    }
    return out;
}

std::string FormBody(std::string_view boundary, std::string_view fieldName,
                     std::string_view fieldValue) {
    std::string body;
    body.reserve(96 + boundary.size() * 2 + fieldName.size() + fieldValue.size());
    body += "--";
    body += boundary;
    body += "\r\nContent-Disposition: form-data; name=\"";
    body += SevenBitText(fieldName);
    body += "\"\r\n\r\n";
    body += SevenBitText(fieldValue);
    body += "\r\n--";
    body += boundary;
    body += "--\r\n";
    return body;
}

} // namespace pinpost
