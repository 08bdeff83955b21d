#include "LookupBackend.h"

#include "AsciiText.h"
#include "HostsFile.h"
#include "Ipv4Address.h"

#include <algorithm>

namespace pinpost::services {

LookupBackend::LookupBackend(std::shared_ptr<const GeoDatabase> geo, CountryNames countries,
                             std::string hostsPath, Resolver resolver)
    : m_geo(std::move(geo)), m_countries(std::move(countries)), m_hostsPath(std::move(hostsPath)),
      m_resolver(resolver) {}

std::optional<std::string> LookupBackend::AddressOf(std::string_view target) const {
    target = ascii::TrimSpace(target);
    if (target.empty()) {
        return std::nullopt;
    }
    if (const auto literal = ParseIpv4(target)) {
        return FormatIpv4(*literal);
    }
    if (const auto listed = HostsAddressOf(ReadHostsFile(m_hostsPath), target)) {
        return FormatIpv4(*listed);
    }
    if (const auto resolved = m_resolver.AddressOf(target)) {
        return FormatIpv4(*resolved);
    }
    return std::nullopt;
}

LocationFacts LookupBackend::LocationOf(std::string_view address) const {
    const auto parsed = ParseIpv4(address);
    if (!parsed || !m_geo) {
        return {};
    }
    const auto record = m_geo->Lookup(*parsed);
    if (!record) {
        return {};
    }
    LocationFacts facts;
    facts.city = record->city;
    facts.state = record->state;
    if (!record->countryCode.empty()) {
        facts.country = m_countries.NameOf(record->countryCode);
    }
    return facts;
}

std::vector<std::string> LookupBackend::HostNamesOf(std::string_view address) const {
    const auto parsed = ParseIpv4(address);
    if (!parsed) {
        return {};
    }
    std::vector<std::string> names;
    if (auto reverse = m_resolver.NameOf(*parsed)) {
        names.push_back(std::move(*reverse));
    }
    for (std::string& name : HostsNamesFor(ReadHostsFile(m_hostsPath), *parsed)) {
        const bool known = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return ascii::EqualsIgnoreCase(n, name);
        });
        if (!known) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

} // namespace pinpost::services
