/*
 * Throws the skin reader's exceptions and quotes file text for them, cutting it after 40 bytes and
 * marking the cut with dots.
 */
#include "SkinFailure.h"

#include "Exception.h"

namespace pinpost::skin {

void Fail(std::string message) {
    throw Exception(std::move(message));
}

std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text.substr(0, 40))
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    if (text.size() > 40)
        out += "...";
    return out + "\"";
}

} // namespace pinpost::skin
