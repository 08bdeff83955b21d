/*
 * Builds small HTML pages, as plain strings, for checking what the lookup patterns capture. The
 * row and link helpers each wrap a value in the markup of one table row or link, and PageFixtures
 * joins their results into named pages, adding one page for each entry of NewlineCharacters.
 * Nothing is read from disk, and the only shared state is the constant newline table.
 */
#pragma once

#include <string>
#include <vector>

namespace pinpost::testing {

// Small pages the five patterns are run over, each with a name for failure messages.
struct PageFixture {
    std::string name;
    std::string page;
};

// The value goes in as it is, with no HTML escaping, so a "<" in it would become markup. No
// newline follows the row; callers add one where the page needs it.
inline std::string CityRow(const std::string& city) {
    return "<tr><td>City</td><td align=left><b>" + city + "</b></td></tr>";
}
// The align attribute is quoted here and bare in the other two rows, so the pages hold both
// spellings.
inline std::string CountryRow(const std::string& country) {
    return "<tr><td>Country</td><td align=\"left\"><b>" + country + "</b></td></tr>";
}
inline std::string StateRow(const std::string& state) {
    return "<tr><td>State or Region</td><td align=left><b>" + state + "</b></td></tr>";
}
inline std::string HostLink(const std::string& host) {
    return "<a href=\"http://reverse.test/whois/" + host + "\">Whois</a>";
}

// Every character the "any" newline convention ends a line with, in UTF-8.
inline const std::vector<std::pair<std::string, std::string>>& NewlineCharacters() {
    // Built on the first call and kept until the program ends, which keeps the returned reference
    // valid. CRLF is one entry of two characters.
    static const std::vector<std::pair<std::string, std::string>> newlines = {
        {"CR", "\r"},   {"LF", "\n"},        {"CRLF", "\r\n"},       {"VT", "\x0b"},
        {"FF", "\x0c"}, {"NEL", "\xc2\x85"}, {"LS", "\xe2\x80\xa8"}, {"PS", "\xe2\x80\xa9"},
    };
    return newlines;
}

// Each call builds the list afresh: eleven fixed pages, then one per newline, nineteen in all.
inline std::vector<PageFixture> PageFixtures() {
    std::vector<PageFixture> pages = {
        {"address line", "<html>\n<b>Lookup IP Address: <a href=\"/lookups/iplocation.asp?"
                         "ipaddress=192.0.2.7\">192.0.2.7</a></b><br>\n</html>\n"},
        {"address with two anchors on its line",
         "Lookup IP Address: <a href=\"/x\">192.0.2.7</a> <a href=\"/y\">more</a>\n"},
        {"rows on their own lines", "<table>\n" + CityRow("Oslo") + "\n" + CountryRow("Norway") +
                                        "\n" + StateRow("Oslo") + "\n</table>\n"},
        {"city and country on one line", CityRow("Oslo") + CountryRow("Norway") + "\n"},
        {"city row split across lines",
         "<tr><td>City</td><td align=left>\n<b>Oslo</b></td></tr>\n" + CountryRow("Norway")},
        {"text outside ASCII", CityRow("Z\xc3\xbcrich") + "\n" +
                                   CountryRow("S\xc3\xa3o Tom\xc3\xa9") + "\n" +
                                   StateRow("\xe6\x9d\xb1\xe4\xba\xac\xe9\x83\xbd") + "\n"},
        {"three host links on three lines", HostLink("a.example") + "\n" + HostLink("b.example") +
                                                "\n" + HostLink("a.example") + "\n"},
        {"two host links on one line", HostLink("one.example") + " " + HostLink("two.example")},
        {"no host links", "<html><a href=\"/whois/\">Who is</a></html>"},
        {"empty page", ""},
        // Well-formed text, though no character is assigned there.
        {"noncharacters", CityRow("\xf4\x8f\xbf\xbf") + "\n" + StateRow("\xef\xbf\xbe") + "\n" +
                              HostLink("\xef\xb7\x90")},
    };
    // A newline between two rows must stop the greedy groups: without it the city pattern would
    // capture the country's value.
    for (const auto& [name, newline] : NewlineCharacters())
        pages.push_back(
            {"rows separated by " + name, CityRow("Oslo") + newline + CountryRow("Norway")});
    return pages;
}

} // namespace pinpost::testing
