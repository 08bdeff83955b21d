/*
 * Parses the options text in one pass, cutting a line at a time off its front while `current`
 * points at the keys of the section last opened. The first malformed line ends the parsing with a
 * message that gives its number. Values stay plain text here; their meaning is checked by whoever
 * looks them up with Find.
 */
#include "SkinOptions.h"

#include "AsciiText.h"
#include "SkinFailure.h"

namespace pinpost::skin {

// Names are matched exactly, so callers pass them in upper case, as the parser stores them. The
// pointer leads into this object and lasts no longer than the entry.
const std::string* SkinOptions::Find(const std::string& section, const std::string& key) const {
    const auto s = sections.find(section);
    if (s == sections.end())
        return nullptr;
    const auto k = s->second.find(key);
    return k == s->second.end() ? nullptr : &k->second;
}

SkinOptions ParseSkinOptions(std::string_view text) {
    if (text.size() > kMaxOptionsBytes)
        Fail("The skin's Options.dat is larger than it may be");
    // A UTF-8 byte order mark would otherwise count as part of the first line.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    SkinOptions options;
    std::map<std::string, std::string>* current = nullptr;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack its newline; then everything left is removed and the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::string where =
            "Line " + std::to_string(lineNumber) + " of the skin's Options.dat";
        // Measured before trimming, so surrounding blanks count towards the limit.
        if (line.size() > kMaxLineBytes)
            Fail(where + " is too long");
        line = ascii::Trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 3)
                Fail(where + " is not a section name: " + Quote(line));
            // A section opened twice goes on filling the same map. The pointer stays valid as more
            // sections are added, because std::map does not move its elements.
            current =
                &options.sections[ascii::ToUpper(ascii::Trim(line.substr(1, line.size() - 2)))];
            continue;
        }
        // The first '=' splits the line, so a value may hold more of them: "A = b=c" sets A to
        // "b=c".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0)
            Fail(where + " is not of the form Key = Value: " + Quote(line));
        if (!current)
            Fail(where + " sets a key before any [SECTION]");
        (*current)[ascii::ToUpper(ascii::Trim(line.substr(0, equals)))] =
            std::string(ascii::Trim(line.substr(equals + 1)));
    }
    return options;
}

} // namespace pinpost::skin
