#pragma once

#include <map>
#include <string>
#include <string_view>

namespace pinpost::answers {

// Country names by ISO 3166-1 alpha-2 code, from the JSON table of Debian's iso-codes package
// (/usr/share/iso-codes/json/iso_3166-1.json). Each entry's "common_name" is taken when it has
// one (Bolivia, Iran, Taiwan rather than their long formal names), else its "name".
class CountryNames {
public:
    CountryNames() = default;
    explicit CountryNames(std::map<std::string, std::string> byCode)
        : m_byCode(std::move(byCode)) {}

    // Reads the table's text. Malformed text, or entries without a two-letter code and a string
    // name, contribute nothing: the result may be empty, never an exception.
    static CountryNames FromIsoCodesJson(std::string_view json);
    // Reads the file; a missing or unreadable file gives an empty table.
    static CountryNames FromIsoCodesFile(const std::string& path);

    // The name for `code` (upper or lower case); a code the table lacks is given back in upper
    // case, so an address still shows its country as the database names it.
    std::string NameOf(std::string_view code) const;

    std::size_t size() const { return m_byCode.size(); }

private:
    std::map<std::string, std::string> m_byCode;
};

} // namespace pinpost::answers
