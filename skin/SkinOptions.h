#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace pinpost::skin {

// Bounds on Options.dat: the whole file and one line of it.
inline constexpr std::size_t kMaxOptionsBytes = 64u << 10;
inline constexpr std::size_t kMaxLineBytes = 1024;

// The name of the options file in a skin's folder or pack.
inline constexpr const char* kOptionsFileName = "Options.dat";

// Options.dat: "[SECTION]" lines open a section, "Key = Value" lines set a key in the current
// one, blank lines and lines starting with ';' or '#' are skipped. Section and key names are
// kept upper-case; a later key replaces an earlier one.
struct SkinOptions {
    std::map<std::string, std::map<std::string, std::string>> sections;

    // The value of section.key, or nothing.
    const std::string* Find(const std::string& section, const std::string& key) const;
};
SkinOptions ParseSkinOptions(std::string_view text);

} // namespace pinpost::skin
