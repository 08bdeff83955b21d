#pragma once

#include <string>
#include <string_view>

namespace pinpost::store {

enum class NamesListLine {
    Name,    // `name` holds it, folded as the store folds names
    Nothing, // a blank line, a "#" comment or a CSV header
    Bad,     // no host name where one belongs
};

// Reads one line of a list of names to resolve: a host name a line, or the "rank,name" form of
// the Tranco and Umbrella top lists (the name in the last comma-separated field). Blanks around
// the name and a carriage return are dropped.
NamesListLine ReadNamesListLine(std::string_view line, std::string& name);

} // namespace pinpost::store
