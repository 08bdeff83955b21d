/*
 * Looks up request values by name, orders header names and gives statuses their text. Both getters
 * of Request share one lookup that copies the value out. The header map sorts through a comparator
 * that folds ASCII letters only.
 */
#include "Message.h"

#include <algorithm>

namespace pinpost::http {

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::optional<std::string> First(const std::multimap<std::string, std::string>& values,
                                 const std::string& name) {
    const auto found = values.find(name);
    if (found == values.end())
        return std::nullopt;
    return found->second;
}

} // namespace

bool HeaderNameLess::operator()(std::string_view a, std::string_view b) const {
    // Neither of "Host" and "HOST" sorts before the other, so the map takes them as one key.
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return Lower(x) < Lower(y); });
}

std::optional<std::string> Request::Param(const std::string& name) const {
    return First(params, name);
}

std::optional<std::string> Request::FormField(const std::string& name) const {
    // A multipart field wins even when its value is empty; params, which also holds query
    // parameters, is read only when the name is absent.
    if (auto field = First(formFields, name))
        return field;
    return First(params, name);
}

// The results are string literals, so callers never free them.
const char* ReasonPhrase(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    default:
        return "Error";
    }
}

} // namespace pinpost::http
