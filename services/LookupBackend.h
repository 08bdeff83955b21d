#pragma once

#include "CountryNames.h"
#include "GeoDatabase.h"
#include "Pages.h"
#include "Resolver.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pinpost::services {

// The answers behind the three pages, from this machine's data: its hosts file, its resolver
// and optional geolocation databases, one for IPv4 and one for IPv6. Safe to use from many
// threads at once. An address is a strict dotted quad or IPv6 in any text form (IpAddress);
// the answers give and compare it in its canonical form.
class LookupBackend {
public:
    // `geo` (IPv4) and `geo6` (IPv6) may be null: every address of that family is then unknown
    // to the location service.
    LookupBackend(std::shared_ptr<const GeoDatabase> geo, std::shared_ptr<const GeoDatabase> geo6,
                  CountryNames countries, std::string hostsPath, Resolver resolver);

    // An address in its canonical form; otherwise the hosts file, then the resolver, each
    // giving the name's IPv4 address when it has one, else its IPv6 address. Blanks around
    // the target are ignored. Nothing when neither knows an address for it.
    std::optional<std::string> AddressOf(std::string_view target) const;

    // City, country name and state of an address; empty facts for anything the database of its
    // family does not know, for a value that is not an address, or without that database.
    LocationFacts LocationOf(std::string_view address) const;

    // The reverse DNS name of an address, then the names the hosts file gives it, each once
    // (compared without regard to case). Empty for a value that is not an address.
    std::vector<std::string> HostNamesOf(std::string_view address) const;

private:
    std::shared_ptr<const GeoDatabase> m_geo;
    std::shared_ptr<const GeoDatabase> m_geo6;
    CountryNames m_countries;
    std::string m_hostsPath;
    Resolver m_resolver;
};

} // namespace pinpost::services
