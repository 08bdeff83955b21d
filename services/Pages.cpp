/*
 * Builds the HTML pages as strings, with no state between calls. Each page function opens with
 * Head, appends its own part and closes with Tail, so the body and html tags balance only when
 * both are called. Callers pass plain text; it is escaped here, on its way into the markup.
 */
#include "Pages.h"

#include "HtmlText.h"

namespace pinpost::services {

namespace {

// Every line ends in CR LF; the client's patterns treat any newline as the end of a line.
constexpr std::string_view kEnd = "\r\n";

std::string Head(std::string_view title) {
    std::string page = "<!DOCTYPE html>";
    page += kEnd;
    page += "<html><head><meta charset=\"utf-8\"><title>";
    page += EscapeHtmlText(title);
    page += "</title></head><body>";
    page += kEnd;
    return page;
}

void Tail(std::string& page) {
    page += "</body></html>";
    page += kEnd;
}

// An empty value prints no row at all, so facts holding only a country give a table with one row.
// The label goes in as it stands and must already be valid markup; only the value passes through
// CellText.
void Row(std::string& page, std::string_view label, const std::string& value) {
    if (value.empty()) {
        return;
    }
    page += "<tr><td>";
    page += label;
    page += "</td><td align=left><b>";
    page += CellText(value);
    page += "</b></td></tr>";
    page += kEnd;
}

} // namespace

std::string AddressPage(std::string_view target, const std::optional<std::string>& address) {
    std::string page = Head("Host name to IP address");
    page += "<p>Host name: ";
    page += EscapeHtmlText(target);
    page += "</p>";
    page += kEnd;
    // The escaped address serves both as the query value of the link and as its visible text. An
    // address that was not found takes the other branch, which has no link.
    if (address) {
        const std::string shown = EscapeHtmlText(*address);
        page += "Lookup IP Address: <a href=\"/lookups/iplocation.asp?ipaddress=";
        page += shown;
        page += "\">";
        page += shown;
        page += "</a>";
        page += kEnd;
    } else {
        page += "<p>No IPv4 address found.</p>";
        page += kEnd;
    }
    Tail(page);
    return page;
}

std::string LocationPage(std::string_view address, const LocationFacts& facts) {
    std::string page = Head("IP address location");
    page += "<p>IP address: ";
    page += EscapeHtmlText(address);
    page += "</p>";
    page += kEnd;
    page += "<table>";
    page += kEnd;
    // The order of these calls is the order of the rows. The table and the credit below it are
    // printed even when all three facts are empty.
    Row(page, "City", facts.city);
    Row(page, "Country", facts.country);
    Row(page, "State or Region", facts.state);
    page += "</table>";
    page += kEnd;
    page += "<p><a href=\"https://db-ip.com\">IP Geolocation by DB-IP</a></p>";
    page += kEnd;
    Tail(page);
    return page;
}

std::string ReverseIpPage(std::string_view address, const std::vector<std::string>& names) {
    std::string page = Head("Reverse IP");
    page += "<p>Host names at ";
    page += EscapeHtmlText(address);
    page += ": ";
    // The count comes from the same list as the links, so an empty list reads 0 and has no links
    // after it.
    page += std::to_string(names.size());
    page += "</p>";
    page += kEnd;
    for (const std::string& name : names) {
        const std::string shown = EscapeHtmlText(name);
        page += "<a href=\"/whois/";
        page += shown;
        page += "\">Whois</a> ";
        page += shown;
        page += "<br>";
        page += kEnd;
    }
    Tail(page);
    return page;
}

// The number alone is the title and the paragraph adds the reason: 404 with Not Found gives "404
// Not Found".
std::string ErrorPage(int status, std::string_view reason) {
    std::string page = Head(std::to_string(status));
    page += "<p>";
    page += std::to_string(status);
    page += " ";
    page += EscapeHtmlText(reason);
    page += "</p>";
    page += kEnd;
    Tail(page);
    return page;
}

} // namespace pinpost::services
