/*
 * Maps two-letter country codes to display names read from a JSON table. Loading never insists on
 * a good table: an unreadable file or unusable document gives an empty one, and NameOf then
 * answers with the code itself. Keys are upper-cased both when stored and when looked up, so case
 * does not matter.
 */
#include "CountryNames.h"

#include "AsciiText.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace pinpost::answers {

namespace {

// The pointer leads into the parsed document and is valid only while that lives; null covers both
// a missing member and one that is not a string.
const nlohmann::json* StringMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? &*found : nullptr;
}

} // namespace

CountryNames CountryNames::FromIsoCodesJson(std::string_view json) {
    // Parsing without exceptions: a damaged table is treated as no table.
    const nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    std::map<std::string, std::string> byCode;
    // A failed parse yields a discarded value, which is not an object and so ends here too.
    if (!document.is_object())
        return {};
    const auto list = document.find("3166-1");
    if (list == document.end() || !list->is_array())
        return {};
    for (const auto& entry : *list) {
        if (!entry.is_object())
            continue;
        const auto* code = StringMember(entry, "alpha_2");
        const auto* name = StringMember(entry, "common_name");
        if (name == nullptr)
            name = StringMember(entry, "name");
        if (code == nullptr || name == nullptr || code->get_ref<const std::string&>().size() != 2)
            continue;
        // emplace keeps the first entry when a code occurs twice.
        byCode.emplace(ascii::ToUpper(code->get_ref<const std::string&>()),
                       name->get_ref<const std::string&>());
    }
    return CountryNames(std::move(byCode));
}

CountryNames CountryNames::FromIsoCodesFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::ostringstream text;
    text << file.rdbuf();
    return FromIsoCodesJson(text.str());
}

std::string CountryNames::NameOf(std::string_view code) const {
    std::string key = ascii::ToUpper(code);
    const auto found = m_byCode.find(key);
    // An unlisted zz comes back as ZZ.
    return found != m_byCode.end() ? found->second : key;
}

} // namespace pinpost::answers
