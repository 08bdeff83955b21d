/*
 * Answers the page services by combining the hosts file, the resolver, the geolocation and AS
 * tables and the passive-DNS store. Forward look-ups feed what they find to the learning gate and
 * the background recorder, while reverse look-ups read the store back. The replaceable tables are
 * copied as shared pointers under a mutex and used outside it, so a swap never waits for a
 * look-up. Store failures of type Exception are reported and do not end an answer.
 */
#include "LookupBackend.h"

#include "AsciiText.h"
#include "Exception.h"
#include "IpAddress.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unordered_set>

namespace pinpost::answers {

// m_learning is built from the members, not the parameters, which have been moved from by then. It
// must therefore stay declared after m_store and m_report, since members are initialised in
// declaration order.
LookupBackend::LookupBackend(std::shared_ptr<const GeoDatabase> geo,
                             std::shared_ptr<const GeoDatabase> geo6, CountryNames countries,
                             std::string hostsPath, Resolver resolver,
                             std::shared_ptr<store::PassiveDnsStore> store, bool learn,
                             ReportFailure report)
    : m_geo(std::move(geo)), m_geo6(std::move(geo6)), m_countries(std::move(countries)),
      m_hosts(std::move(hostsPath)), m_resolver(resolver), m_store(std::move(store)),
      m_report(std::move(report)),
      m_learning(m_store && learn ? std::make_unique<store::BackgroundRecorder>(m_store, m_report)
                                  : nullptr) {}

std::optional<std::string> LookupBackend::AddressOf(std::string_view target,
                                                    std::string_view client) const {
    target = ascii::TrimSpace(target);
    if (target.empty())
        return std::nullopt;
    // A literal address returns at once: it takes no resolver place and is not learnt.
    if (const auto literal = store::IpAddress::Parse(target))
        return literal->ToString();
    std::optional<std::string> address;
    if (const auto listed = m_hosts.Current()->AddressOf(target))
        address = listed->ToString();
    else if (const auto ticket = m_forwardQuota.Take(client)) {
        if (const auto resolved = m_resolver.AddressOf(target))
            address = resolved->ToString();
    }
    if (address)
        Learn(target, *address);
    return address;
}

void LookupBackend::Learn(std::string_view name, const std::string& address) const {
    const UnixSeconds now = std::time(nullptr);
    // The gate is asked only when there is a recorder, so nothing is counted as refused while
    // learning is off.
    if (m_learning && m_gate.Admit(name, address, now))
        m_learning->Post(name, address, now);
}

void LookupBackend::ReplaceAsnTable(std::shared_ptr<const AsnTable> asn) {
    std::lock_guard lock(m_geoMutex);
    // The swap leaves the old table in the parameter, which is destroyed after the lock is
    // released, so freeing a large table does not hold up readers.
    m_asn.swap(asn);
}

void LookupBackend::ReplaceGeoDatabases(std::shared_ptr<const GeoDatabase> geo,
                                        std::shared_ptr<const GeoDatabase> geo6) {
    std::lock_guard lock(m_geoMutex);
    m_geo.swap(geo);
    m_geo6.swap(geo6);
}

bool LookupBackend::PassiveDnsRecords(std::string_view value, store::RecordType type,
                                      std::size_t limit, std::size_t offset,
                                      store::PairSink& sink) const {
    const auto query = store::PassiveDnsStore::MakeQuery(value, type, limit, offset);
    // Having nothing to ask is a success with no records, unlike a store failure.
    if (!m_store || !query)
        return true;
    try {
        m_store->Query(*query, sink);
        return true;
    } catch (const Exception& failure) {
        if (m_report)
            m_report(failure);
        return false;
    }
}

void LookupBackend::FlushLearning() const {
    if (m_learning)
        m_learning->Flush();
}

LocationFacts LookupBackend::LocationOf(std::string_view address) const {
    const auto parsed = store::IpAddress::Parse(address);
    if (!parsed)
        return {};
    std::shared_ptr<const GeoDatabase> geo;
    std::shared_ptr<const AsnTable> asn;
    {
        // The copies keep both tables alive for this answer even if they are replaced meanwhile.
        std::lock_guard lock(m_geoMutex);
        geo = parsed->IsV4() ? m_geo : m_geo6;
        asn = m_asn;
    }
    LocationFacts facts;
    // Filled before the city record is sought, so an address without one still gets its AS facts.
    if (asn) {
        if (const auto as =
                parsed->IsV4() ? asn->Lookup(parsed->V4()) : asn->Lookup(parsed->V6())) {
            facts.asNumber = "AS" + std::to_string(as->number);
            facts.asOrganisation = as->organisation;
        }
    }
    const auto record = !geo             ? std::nullopt
                        : parsed->IsV4() ? geo->Lookup(parsed->V4())
                                         : geo->Lookup(parsed->V6());
    if (!record)
        return facts;
    facts.city = record->city;
    facts.state = record->state;
    if (!record->countryCode.empty())
        facts.country = m_countries.NameOf(record->countryCode);
    facts.countryCode = record->countryCode;
    // Four decimals, about 10 m: as precise as a city-level record means.
    const auto degrees = [](std::optional<double> value) {
        if (!value)
            return std::string();
        // A value such as 48.85661 becomes "48.8566". An absent one gives empty text rather than a
        // zero that would read as a real place.
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", *value);
        return std::string(text);
    };
    facts.latitude = degrees(record->latitude);
    facts.longitude = degrees(record->longitude);
    return facts;
}

HostNames LookupBackend::HostNamesOf(std::string_view address, std::string_view client) const {
    const auto parsed = store::IpAddress::Parse(address);
    if (!parsed)
        return {};
    HostNames found;
    std::vector<std::string>& names = found.names;
    std::unordered_set<std::string> listed; // in lower case
    // A name is moved from only when it is kept; repeats and names past the limit are dropped. The
    // order of the calls below is thus the order of the list, and the first source's spelling
    // stays.
    const auto add = [&](std::string& name) {
        if (names.size() < kMostNamesListed && listed.insert(ascii::ToLower(name)).second)
            names.push_back(std::move(name));
    };
    // Reverse calls have a quota of their own, so forward look-ups cannot use up their places.
    // Without a ticket the other sources still answer.
    if (const auto ticket = m_reverseQuota.Take(client)) {
        if (auto reverse = m_resolver.NameOf(*parsed))
            add(*reverse);
    }
    for (std::string& name : m_hosts.Current()->NamesFor(*parsed))
        add(name);
    if (!m_store)
        return found;
    // Without its store the page still lists what the resolver and the hosts file know.
    try {
        // One past what can be listed tells whether there are more, without counting them.
        std::vector<std::string> seen = m_store->NamesAt(address, kMostNamesListed + 1);
        // If two names are listed and the store returns five, one of them a repeat, the list grows
        // to six but heard reaches 5, so nothing more is claimed. With 1001 new names instead, 998
        // fit, heard stops at 998, and more is set.
        std::size_t heard = 0; // stored names listed, or already listed from above
        for (std::string& name : seen) {
            if (names.size() == kMostNamesListed)
                break;
            add(name);
            ++heard;
        }
        found.more = seen.size() > heard;
    } catch (const Exception& failure) {
        if (m_report)
            m_report(failure);
    }
    return found;
}

} // namespace pinpost::answers
