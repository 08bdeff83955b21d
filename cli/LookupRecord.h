#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pinpost::cli {

// What the lookup of one target left in the window's fields, and the failure it ended with.
// A field the lookup never set is empty (nothing); all text is UTF-8 as the pages gave it.
struct LookupRecord {
    std::string target; // as the user gave it
    std::optional<std::string> address;
    std::optional<std::string> city;
    std::optional<std::string> country;
    std::optional<std::string> state;
    std::vector<std::string> hosts;
    // The text the window shows for the failure: the failure box's text (full stop included),
    // or the status text when the name service gave no address.
    std::optional<std::string> error;
};

} // namespace pinpost::cli
