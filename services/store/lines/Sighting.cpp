/*
 * Brings names and addresses to the one spelling that sightings are compared by; anything that
 * cannot be folded comes back as nothing, not as an error.
 */
#include "Sighting.h"

#include "AsciiText.h"
#include "IpAddress.h"

#include <algorithm>

namespace pinpost::store {

namespace {
constexpr std::size_t kLongestName = 253;
}

std::optional<std::string> FoldHostName(std::string_view name) {
    name = ascii::TrimSpace(name);
    // One dot goes, no more: "a.b.." still ends in a dot afterwards and is refused below.
    if (name.ends_with('.'))
        name.remove_suffix(1);
    // An empty label ("a..b", ".a", "a..") is in no DNS answer.
    if (name.empty() || name.size() > kLongestName || name.front() == '.' || name.back() == '.' ||
        name.find("..") != std::string_view::npos)
        return std::nullopt;
    const bool printable =
        std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < '\x7f'; });
    if (!printable)
        return std::nullopt;
    return ascii::ToLower(name);
}

std::optional<std::string> CanonicalAddress(std::string_view text) {
    if (const auto address = IpAddress::Parse(ascii::TrimSpace(text)))
        return address->ToString();
    return std::nullopt;
}

std::optional<Sighting> MakeSighting(std::string_view name, std::string_view address,
                                     UnixSeconds seenAt) {
    auto folded = FoldHostName(name);
    auto canonical = CanonicalAddress(address);
    // Both halves must fold, so a Sighting made here never holds a raw or empty name; `undated`
    // keeps its default of false.
    if (!folded || !canonical)
        return std::nullopt;
    return Sighting{std::move(*canonical), std::move(*folded), seenAt};
}

} // namespace pinpost::store
