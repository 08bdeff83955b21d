#pragma once

#include "LookupRecord.h"
#include "LookupStage.h"
#include "ServiceHealth.h"
#include "ServiceUrls.h"
#include "WebClient.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace pinpost::cli {

struct LocationExtras {
    std::optional<std::string> countryCode;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<std::uint64_t> asn;
    std::optional<std::string> asOrg;
};

// One job's exchanges with the three services: a web client per service, so that each keeps
// its connection from one target to the next, and the stage of each call known by its order
// in the lookup (PostForm, then the location GET, then the reverse-IP GET). It explains a
// failed exchange in a user's words, does not ask a service the run already found down, and
// reads from the reverse page how many names it knows beyond those it lists.
class ServiceExchange final : public lookup::WebExchange {
public:
    ServiceExchange(const lookup::ServiceUrls& services, const lookup::WebTimeouts& timeouts,
                    ServiceHealth& health);

    // Starts a new lookup: the next call is its name-to-address exchange.
    void BeginLookup();

    std::string PostForm(const std::string& url, const std::string& fieldName,
                         const std::string& fieldValue) override;
    std::string GetPage(const std::string& url) override;

    // After a failed exchange: why, and whether its service was already known down (the
    // exchange was then not made).
    const std::optional<LookupFailure>& Failure() const { return m_failure; }
    bool FailedOnKnownDownService() const { return m_knownDown; }
    // After a failed exchange: it showed its service down, and was the first to.
    bool TookServiceDown() const { return m_tookDown; }
    // The stage of the latest call, and its service's base URL.
    LookupStage Stage() const { return m_stage; }
    const std::string& StageUrl() const;
    // "and N more not listed here" on the reverse page: N, else 0.
    std::optional<std::uint64_t> HostsMore() const { return m_hostsMore; }
    // What the location page said beyond city, country and state.
    const LocationExtras& Extras() const { return m_extras; }

private:
    std::string Call(LookupStage stage, const std::function<std::string()>& call);

    lookup::ServiceUrls m_services;
    lookup::WebTimeouts m_timeouts;
    ServiceHealth& m_health;
    bool m_defaults[3];
    lookup::WebClient m_name;
    lookup::WebClient m_location;
    lookup::WebClient m_reverse;
    LookupStage m_stage = LookupStage::NameToAddress;
    int m_gets = 0;
    std::optional<LookupFailure> m_failure;
    bool m_knownDown = false;
    bool m_tookDown = false;
    std::optional<std::uint64_t> m_hostsMore = 0;
    LocationExtras m_extras;
};

// The location page's rows beyond the window's three, as pinpostd writes them (one a line,
// "<tr><td>LABEL</td><td align=left><b>VALUE</b></td></tr>"): "Country code", "Latitude",
// "Longitude", "AS number", "AS organisation". A row that is missing, or whose value is not of
// its kind (a number for the coordinates and the AS number), gives nothing. Pure.
LocationExtras ExtrasOnLocationPage(std::string_view page);

// N from pinpostd's "<p>and N more not listed here</p>" line of a reverse page; 0 without one.
std::optional<std::uint64_t> HostsMoreOnReversePage(std::string_view page);

} // namespace pinpost::cli
