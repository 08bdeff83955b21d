/*
 * Builds the services' HTML answers as strings, one line at a time. Each page starts with Head,
 * which leaves the body open, adds its facts through Line or Row, and ends with Tail. The
 * functions share no state and send nothing; the caller sets the HTTP status. Line writes its
 * parts unchanged, so text from outside has to be escaped before it gets there.
 */
#include "Pages.h"

#include "HtmlText.h"

#include <initializer_list>

namespace pinpost::answers {

namespace {

// Every line ends in CR LF; the client's patterns treat any newline as the end of a line.
constexpr std::string_view kEnd = "\r\n";

// The parts are views, but temporaries such as the result of EscapeHtmlText may be passed: they
// live until the call has ended. A part holding a newline would break the rule of one fact a line.
void Line(std::string& page, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts)
        page += part;
    page += kEnd;
}

std::string Head(std::string_view title) {
    std::string page;
    Line(page, {"<!DOCTYPE html>"});
    Line(page, {"<html><head><meta charset=\"utf-8\"><title>", EscapeHtmlText(title),
                "</title></head><body>"});
    return page;
}

void Tail(std::string& page) {
    Line(page, {"</body></html>"});
}

// An empty value gives no row at all, so a missing fact never shows as an empty cell. `label` is
// not escaped and must be fixed text.
void Row(std::string& page, std::string_view label, const std::string& value) {
    if (value.empty())
        return;
    Line(page, {"<tr><td>", label, "</td><td align=left><b>", CellText(value), "</b></td></tr>"});
}

} // namespace

std::string AddressPage(std::string_view target, const std::optional<std::string>& address) {
    std::string page = Head("Host name to IP address");
    Line(page, {"<p>Host name: ", EscapeHtmlText(target), "</p>"});
    if (address) {
        // Escaped once and used for both the link and its text, so the two cannot differ.
        const std::string shown = EscapeHtmlText(*address);
        Line(page, {"Lookup IP Address: <a href=\"/lookups/iplocation.asp?ipaddress=", shown, "\">",
                    shown, "</a>"});
    } else {
        Line(page, {"<p>No address found.</p>"});
    }
    Tail(page);
    return page;
}

std::string LocationPage(std::string_view address, const LocationFacts& facts) {
    std::string page = Head("IP address location");
    Line(page, {"<p>IP address: ", EscapeHtmlText(address), "</p>"});
    Line(page, {"<table>"});
    // The order is part of the page's format, since the client takes the first row that matches;
    // new rows belong after these.
    Row(page, "City", facts.city);
    Row(page, "Country", facts.country);
    Row(page, "State or Region", facts.state);
    Row(page, "Country code", facts.countryCode);
    Row(page, "Latitude", facts.latitude);
    Row(page, "Longitude", facts.longitude);
    Row(page, "AS number", facts.asNumber);
    Row(page, "AS organisation", facts.asOrganisation);
    Line(page, {"</table>"});
    Line(page, {"<p><a href=\"https://db-ip.com\">IP Geolocation by DB-IP</a></p>"});
    // The AS credits hang on the number alone: an organisation without a number gets its row but
    // not this line. The credit above is written even when the table is empty.
    if (!facts.asNumber.empty()) {
        Line(page, {"<p>AS data: <a href=\"https://www.routeviews.org/\">RouteViews</a>, "
                    "<a href=\"https://www.nro.net/\">NRO</a> and "
                    "<a href=\"https://db-ip.com\">DB-IP</a> (CC BY 4.0)</p>"});
    }
    Tail(page);
    return page;
}

std::string ReverseIpPage(std::string_view address, const std::vector<std::string>& names,
                          bool more) {
    std::string page = Head("Reverse IP");
    // The count is of the names listed: three names with `more` set read "more than 3", and an
    // empty list reads "0".
    Line(page, {"<p>Host names at ", EscapeHtmlText(address), ": ", more ? "more than " : "",
                std::to_string(names.size()), "</p>"});
    for (const std::string& name : names) {
        const std::string shown = EscapeHtmlText(name);
        Line(page, {"<a href=\"/whois/", shown, "\">Whois</a> ", shown, "<br>"});
    }
    if (more)
        Line(page, {"<p>and more not listed here</p>"});
    Tail(page);
    return page;
}

// The status serves as title and as the start of the text: 404 with "Not Found" gives the title
// "404" and the line "404 Not Found".
std::string ErrorPage(int status, std::string_view reason) {
    std::string page = Head(std::to_string(status));
    Line(page, {"<p>", std::to_string(status), " ", EscapeHtmlText(reason), "</p>"});
    Tail(page);
    return page;
}

} // namespace pinpost::answers
