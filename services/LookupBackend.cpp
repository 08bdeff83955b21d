/*
 * Answers the look-ups by trying sources in a fixed order and treating one that yields nothing as
 * no answer rather than an error. Text is first parsed as an IpAddress, whose family and canonical
 * form steer what follows. The methods are const and keep no results; the object holds the hosts
 * file's path, not its contents.
 */
#include "LookupBackend.h"

#include "AsciiText.h"
#include "HostsFile.h"
#include "IpAddress.h"

#include <algorithm>

namespace pinpost::services {

LookupBackend::LookupBackend(std::shared_ptr<const GeoDatabase> geo,
                             std::shared_ptr<const GeoDatabase> geo6, CountryNames countries,
                             std::string hostsPath, Resolver resolver)
    : m_geo(std::move(geo)), m_geo6(std::move(geo6)), m_countries(std::move(countries)),
      m_hostsPath(std::move(hostsPath)), m_resolver(resolver) {}

std::optional<std::string> LookupBackend::AddressOf(std::string_view target) const {
    target = ascii::TrimSpace(target);
    if (target.empty())
        return std::nullopt;
    // A literal is answered before the hosts file or the resolver is consulted.
    if (const auto literal = IpAddress::Parse(target))
        return literal->ToString();
    if (const auto listed = HostsAddressOf(ReadHostsFile(m_hostsPath), target))
        return listed->ToString();
    if (const auto resolved = m_resolver.AddressOf(target))
        return resolved->ToString();
    return std::nullopt;
}

LocationFacts LookupBackend::LocationOf(std::string_view address) const {
    const auto parsed = IpAddress::Parse(address);
    if (!parsed)
        return {};
    // This test and the one that picks the Lookup overload must agree, since each database serves
    // one family.
    const auto& geo = parsed->IsV4() ? m_geo : m_geo6;
    if (!geo)
        return {};
    const auto record = parsed->IsV4() ? geo->Lookup(parsed->V4()) : geo->Lookup(parsed->V6());
    if (!record)
        return {};
    LocationFacts facts;
    facts.city = record->city;
    facts.state = record->state;
    // NameOf returns an unlisted code itself in capitals, so the country may read ZZ instead of a
    // name.
    if (!record->countryCode.empty())
        facts.country = m_countries.NameOf(record->countryCode);
    return facts;
}

std::vector<std::string> LookupBackend::HostNamesOf(std::string_view address) const {
    const auto parsed = IpAddress::Parse(address);
    if (!parsed)
        return {};
    std::vector<std::string> names;
    if (auto reverse = m_resolver.NameOf(*parsed))
        names.push_back(std::move(*reverse));
    // Each name is compared with those already accepted: a reverse name Box.lan and file names
    // box.lan, nas and NAS give Box.lan, nas. The first spelling wins.
    for (std::string& name : HostsNamesFor(ReadHostsFile(m_hostsPath), *parsed)) {
        const bool known = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return ascii::EqualsIgnoreCase(n, name);
        });
        if (!known)
            names.push_back(std::move(name));
    }
    return names;
}

} // namespace pinpost::services
