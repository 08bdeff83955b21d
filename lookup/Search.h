#pragma once

#include "LookupView.h"
#include "PatternMatcher.h"
#include "ServiceUrls.h"
#include "WebExchange.h"

namespace pinpost::lookup {

// The patterns the lookup reads the three services' pages with.
namespace patterns {
inline constexpr const char* kAddress = R"(Lookup IP Address: <a href=(.*)>(.*)<\/a>)";
inline constexpr const char* kCity = R"(City<\/td><td align=(.*)><b>(.*)<\/b><\/td>)";
inline constexpr const char* kCountry = R"(Country<\/td><td align=(.*)><b>(.*)<\/b><\/td>)";
inline constexpr const char* kState = R"(State or Region<\/td><td align=(.*)><b>(.*)<\/b><\/td>)";
inline constexpr const char* kHostName = R"(whois\/(.*?)\">Whois)";
} // namespace patterns

namespace status {
inline constexpr const char* kGettingIp = "[+] Getting IP ...";
inline constexpr const char* kLocating = "[+] Locating ...";
inline constexpr const char* kGettingDns = "[+] Getting DNS ...";
inline constexpr const char* kError = "[-] Error";
} // namespace status

inline constexpr const char* kNotFound = "Not Found";
inline constexpr const char* kTargetField = "DOMAINNAME";

// The Search action: turns the view's target into an address, locates it and lists the host
// names at it, narrating each stage through ShowStatus. An ExchangeError from any exchange ends
// the action at once and leaves the view as it stands; it is not caught here.
void RunSearch(LookupView& view, WebExchange& web, PatternMatcher& matcher,
               const ServiceUrls& services);

} // namespace pinpost::lookup
