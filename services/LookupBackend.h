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
// and an optional geolocation database. Safe to use from many threads at once.
class LookupBackend {
public:
    // `geo` may be null: every address is then unknown to the location service.
    LookupBackend(std::shared_ptr<const GeoDatabase> geo, CountryNames countries,
                  std::string hostsPath, Resolver resolver);

    // A dotted quad as it is; otherwise the hosts file, then the resolver. Blanks around the
    // target are ignored. Nothing when neither knows an IPv4 address for it.
    std::optional<std::string> AddressOf(std::string_view target) const;

    // City, country name and state of a dotted quad; empty facts for anything the database
    // does not know, for a value that is not a dotted quad, or without a database.
    LocationFacts LocationOf(std::string_view address) const;

    // The reverse DNS name of a dotted quad, then the names the hosts file gives it, each once
    // (compared without regard to case). Empty for a value that is not a dotted quad.
    std::vector<std::string> HostNamesOf(std::string_view address) const;

private:
    std::shared_ptr<const GeoDatabase> m_geo;
    CountryNames m_countries;
    std::string m_hostsPath;
    Resolver m_resolver;
};

} // namespace pinpost::services
