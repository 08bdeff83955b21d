#include "ServiceRoutes.h"

#include "ClientGroup.h"
#include "Pages.h"

#include <string_view>

namespace pinpost::answers {

namespace {

constexpr const char* kHtml = "text/html; charset=UTF-8";
constexpr const char* kAddressPath = "/hostname-ip";
constexpr const char* kLocationPath = "/lookups/iplocation.asp";
constexpr std::string_view kReversePrefix = "/reverse_ip/";
constexpr const char* kField = "DOMAINNAME";

http::Response Page(std::string body, int status = 200) {
    return {status, kHtml, std::move(body)};
}

// A site whose refusals and errors are the services' own short error page.
std::unique_ptr<http::Site> MakeSite(const http::ServerLimits& limits) {
    return std::make_unique<http::Site>(
        limits,
        [](int status, std::string_view reason) {
            return Page(ErrorPage(status, std::string(reason)), status);
        });
}

} // namespace

std::unique_ptr<http::Site> NameService(std::shared_ptr<const LookupBackend> backend,
                                        const http::ServerLimits& limits) {
    auto names = MakeSite(limits);
    names->OnPost(kAddressPath, [backend](const http::Request& req) {
        const auto target = req.FormField(kField);
        if (!target)
            return Page(ErrorPage(400, "The form has no DOMAINNAME field"), 400);
        return Page(AddressPage(*target,
                                backend->AddressOf(*target, http::ClientGroup(req.remoteAddress))));
    });
    return names;
}

std::unique_ptr<http::Site> LocationService(std::shared_ptr<const LookupBackend> backend,
                                            const http::ServerLimits& limits) {
    auto locations = MakeSite(limits);
    locations->OnGet([backend](const http::Request& req) -> std::optional<http::Response> {
        if (req.path != kLocationPath)
            return std::nullopt;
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
        const std::string address = req.path.substr(kReversePrefix.size());
        const HostNames found = backend->HostNamesOf(address, http::ClientGroup(req.remoteAddress));
        return Page(ReverseIpPage(address, found.names, found.more));
    });
    return reverse;
}

} // namespace pinpost::answers
