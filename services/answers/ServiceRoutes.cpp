/*
 * Ties the services' URLs to the look-up backend and turns its answers into responses. Each
 * function makes a site, registers handlers that read the request, ask the backend and pass the
 * result to a page builder, and returns the site to its caller. Handlers share ownership of the
 * backend, which therefore lives as long as they do. GET handlers return nothing for a path that
 * is not theirs. The reverse service also carries the passive-DNS query, which answers in lines of
 * JSON instead of HTML.
 */
#include "ServiceRoutes.h"

#include "AsciiText.h"
#include "ClientGroup.h"
#include "CofLines.h"
#include "Pages.h"

#include <charconv>
#include <limits>
#include <string_view>

namespace pinpost::answers {

namespace {

// The charset must agree with the meta tag that the pages carry.
constexpr const char* kHtml = "text/html; charset=UTF-8";
constexpr const char* kAddressPath = "/hostname-ip";
constexpr const char* kLocationPath = "/lookups/iplocation.asp";
// The closing slash is part of the match, so "/reverse_ip" alone does not count as a query.
constexpr std::string_view kReversePrefix = "/reverse_ip/";
constexpr std::string_view kPdnsPrefix = "/pdns/query/";
constexpr const char* kNdjson = "application/x-ndjson";
constexpr std::size_t kDefaultRecords = 1000;
constexpr std::size_t kMostRecords = 100000;
constexpr const char* kField = "DOMAINNAME";

http::Response Page(std::string body, int status = 200) {
    return {status, kHtml, std::move(body)};
}

// A site whose refusals and errors are the services' own short error page.
std::unique_ptr<http::Site> MakeSite(const http::ServerLimits& limits) {
    // The status goes in twice: into the page's text and into the response itself.
    return std::make_unique<http::Site>(
        limits,
        [](int status, std::string_view reason) {
            return Page(ErrorPage(status, std::string(reason)), status);
        });
}

// A count from a query parameter: digits only, at most `most`; `fallback` when absent.
std::optional<std::size_t> CountParam(const http::Request& req, const char* name,
                                      std::size_t fallback, std::size_t most) {
    // An absent parameter gives `fallback`, while a malformed one gives nothing, so callers can
    // tell a default from a mistake.
    const auto text = req.Param(name);
    if (!text)
        return fallback;
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // from_chars stops at the first character that is no digit, so the end must be checked: "250"
    // gives 250, "10x" leaves "x" over and is refused. An overflowing number sets `error`, and a
    // sign or leading space is refused as well.
    if (text->empty() || error != std::errc() || end != text->data() + text->size() || value > most)
        return std::nullopt;
    return value;
}

// The passive-DNS query API: records of the Common Output Format, one a line.
std::optional<http::Response> PassiveDnsQuery(const LookupBackend& backend,
                                              const http::Request& req) {
    // Without a store the path is treated as unknown, not as an error.
    if (!backend.HasStore() || !std::string_view(req.path).starts_with(kPdnsPrefix))
        return std::nullopt;
    // Everything after the prefix is the value: "/pdns/query/example.org" asks for "example.org".
    const std::string value = req.path.substr(kPdnsPrefix.size());
    // Lower-cased so that "AAAA" and "aaaa" mean the same; without the parameter all types are
    // asked for.
    const std::string rrtype = ascii::ToLower(req.Param("rrtype").value_or("any"));
    const auto limit = CountParam(req, "limit", kDefaultRecords, kMostRecords);
    const auto offset = CountParam(req, "offset", 0, std::numeric_limits<std::int32_t>::max());
    if (!limit || !offset) {
        return Page(ErrorPage(400, "limit and offset are numbers, limit at most " +
                                       std::to_string(kMostRecords)),
                    400);
    }
    // An unknown type such as "mx" also lands on Any here; the test that follows compares the text
    // again to tell it from a real "any" and answers with an empty list.
    const store::RecordType type = rrtype == "a"      ? store::RecordType::A
                                   : rrtype == "aaaa" ? store::RecordType::Aaaa
                                                      : store::RecordType::Any;
    // The store holds address records alone: other types have none.
    if (type == store::RecordType::Any && rrtype != "any")
        return http::Response{200, kNdjson, ""};
    store::CofLines lines;
    // On failure, whatever `lines` has gathered is dropped, so a partial list is not passed off as
    // a complete one.
    if (!backend.PassiveDnsRecords(value, type, *limit, *offset, lines))
        return Page(ErrorPage(503, "The passive-DNS store cannot be read"), 503);
    return http::Response{200, kNdjson, std::move(lines.Text())};
}

} // namespace

std::unique_ptr<http::Site> NameService(std::shared_ptr<const LookupBackend> backend,
                                        const http::ServerLimits& limits) {
    auto names = MakeSite(limits);
    names->OnPost(kAddressPath, [backend](const http::Request& req) {
        // A missing field is the client's error and gets 400; a name without an address still gets
        // 200, with a page saying that none was found.
        const auto target = req.FormField(kField);
        if (!target)
            return Page(ErrorPage(400, "The form has no DOMAINNAME field"), 400);
        // The client's address group goes along with the name; it is the key by which
        // ResolverQuota counts calls per client.
        return Page(AddressPage(*target,
                                backend->AddressOf(*target, http::ClientGroup(req.remoteAddress))));
    });
    return names;
}

std::unique_ptr<http::Site> LocationService(std::shared_ptr<const LookupBackend> backend,
                                            const http::ServerLimits& limits) {
    auto locations = MakeSite(limits);
    locations->OnGet([backend](const http::Request& req) -> std::optional<http::Response> {
        // The whole path must match, unlike the prefix tests of the reverse service, because the
        // address comes as a parameter.
        if (req.path != kLocationPath)
            return std::nullopt;
        // A missing parameter becomes empty text and still gets a page with status 200, showing
        // whatever facts the backend returns.
        const std::string address = req.Param("ipaddress").value_or("");
        return Page(LocationPage(address, backend->LocationOf(address)));
    });
    return locations;
}

std::unique_ptr<http::Site> ReverseService(std::shared_ptr<const LookupBackend> backend,
                                           const http::ServerLimits& limits) {
    auto reverse = MakeSite(limits);
    reverse->OnGet([backend](const http::Request& req) -> std::optional<http::Response> {
        if (!std::string_view(req.path).starts_with(kReversePrefix))
            return std::nullopt;
        // The rest of the path is passed on as text, unchecked here; the page escapes it before
        // showing it.
        const std::string address = req.path.substr(kReversePrefix.size());
        const HostNames found = backend->HostNamesOf(address, http::ClientGroup(req.remoteAddress));
        return Page(ReverseIpPage(address, found.names, found.more));
    });
    // The two handlers test for different prefixes, so at most one of them answers a request.
    reverse->OnGet([backend](const http::Request& req) { return PassiveDnsQuery(*backend, req); });
    return reverse;
}

} // namespace pinpost::answers
