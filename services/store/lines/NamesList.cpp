/*
 * Sorts one line of a names list into name, nothing or bad: it trims the line, picks the field to
 * read and leaves it to FoldHostName to accept or refuse it.
 */
#include "NamesList.h"

#include "Sighting.h"

namespace pinpost::store {

namespace {

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

NamesListLine ReadNamesListLine(std::string_view line, std::string& name) {
    line = Trimmed(line);
    if (line.empty() || line.front() == '#')
        return NamesListLine::Nothing;
    std::string_view field = line;
    if (const std::size_t comma = line.rfind(','); comma != std::string_view::npos) {
        field = Trimmed(line.substr(comma + 1));
        // "rank,domain" and the like: a header names its columns.
        const std::string_view first = Trimmed(line.substr(0, line.find(',')));
        // A header needs both signs, a first field that is not all digits and a last field without
        // a dot. "1,example.com" fails the first and "site,example.com" the second, so both go on
        // to be read as names.
        if (!first.empty() && first.find_first_not_of("0123456789") != std::string_view::npos &&
            field.find('.') == std::string_view::npos)
            return NamesListLine::Nothing;
    }
    const auto folded = FoldHostName(field);
    if (!folded)
        return NamesListLine::Bad;
    name = *folded;
    return NamesListLine::Name;
}

} // namespace pinpost::store
