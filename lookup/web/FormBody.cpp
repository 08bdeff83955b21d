/*
 * Builds a multipart/form-data body with one field, and the time-based boundary that frames it.
 * FormBody takes the boundary as an argument and adds the delimiter dashes itself.
 */
#include "FormBody.h"

#include "Utf8.h"

#include <cstdio>

namespace pinpost::lookup {

namespace {

// The second modulo lifts negatives into range, keeping the width at two digits: 2024 gives 24 and
// -5 gives 95.
int TwoDigits(int value) {
    return ((value % 100) + 100) % 100;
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
        const std::size_t length = Utf8SequenceLength(utf8);
        out += '?';
        // A length of 0 still removes one byte; otherwise the loop would never end.
        utf8.remove_prefix(length == 0 ? 1 : length);
    }
    return out;
}

std::string FormBody(std::string_view boundary, std::string_view fieldName,
                     std::string_view fieldValue) {
    std::string body;
    // The fixed text takes 55 bytes and SevenBitText never lengthens its input, so this
    // reservation is enough.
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

} // namespace pinpost::lookup
