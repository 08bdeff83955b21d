#pragma once

#include "CountryNames.h"
#include "GeoDatabase.h"
#include "Pages.h"
#include "PassiveDnsStore.h"
#include "Resolver.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pinpost::services {

// The names a reverse-IP page lists, and how many more are known than it lists.
struct HostNames {
    std::vector<std::string> names;
    std::uint64_t more = 0;
};

// The answers behind the three pages, from this machine's data: its hosts file, its resolver
// an optional geolocation database and an optional passive-DNS store. Safe to use from many
// threads at once.
class LookupBackend {
public:
    static constexpr std::size_t kMostNamesListed = 1000;

    // `geo` may be null: every address is then unknown to the location service. `store` may be
    // null; with one and `learn`, every name the hosts file or the resolver answers for is
    // recorded in it.
    LookupBackend(std::shared_ptr<const GeoDatabase> geo, CountryNames countries,
                  std::string hostsPath, Resolver resolver,
                  std::shared_ptr<PassiveDnsStore> store = nullptr, bool learn = true);

    // A dotted quad as it is; otherwise the hosts file, then the resolver. Blanks around the
    // target are ignored. Nothing when neither knows an IPv4 address for it.
    std::optional<std::string> AddressOf(std::string_view target) const;

    // City, country name and state of a dotted quad; empty facts for anything the database
    // does not know, for a value that is not a dotted quad, or without a database.
    LocationFacts LocationOf(std::string_view address) const;

    // The reverse DNS name of a dotted quad, then the names the hosts file gives it, then those
    // the store has seen at it, most recently seen first; each once (compared without regard to
    // case), at most kMostNamesListed. Empty for a value that is not a dotted quad.
    HostNames HostNamesOf(std::string_view address) const;

private:
    void Learn(std::string_view name, const std::string& address) const;

    std::shared_ptr<const GeoDatabase> m_geo;
    CountryNames m_countries;
    std::string m_hostsPath;
    Resolver m_resolver;
    std::shared_ptr<PassiveDnsStore> m_store;
    bool m_learn;
};

} // namespace pinpost::services
