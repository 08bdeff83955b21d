#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pinpost::cli {

// Why a lookup failed, each part on one line.
struct LookupFailure {
    std::string stage;   // "name-to-address", "location" or "reverse-IP"
    std::string kind;    // a stable token (FailureCause.h lists them), or "no_address"
    std::string message; // "<stage> service <URL>: <cause>", the line standard error shows
    // What the window shows for the same failure: the failure box's text (full stop rule
    // applied) or "[-] Error" when the name service knew no address; its line breaks are spaces.
    std::string windowText;
};

// What the lookup of one target found, as plain text: entities in the pages' values decoded,
// a value the location page lacked empty (nothing) rather than "Not Found".
struct LookupRecord {
    std::string target; // as the user gave it
    std::optional<std::string> address;
    std::optional<std::string> city;
    std::optional<std::string> country;
    std::optional<std::string> state;
    bool located = false; // the location page was read: an empty field there was not found
    // From the location page's further rows, when it has them.
    std::optional<std::string> countryCode;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<std::uint64_t> asn;
    std::optional<std::string> asOrg;
    std::vector<std::string> hosts;
    // Names the reverse page says it knows beyond those it lists; nothing when it says there are
    // more without saying how many (pinpostd counts no further than it must).
    std::optional<std::uint64_t> hostsMore = 0;
    std::optional<LookupFailure> failure;
    // The failure is that of a service already reported down: standard error said it once.
    bool serviceKnownDown = false;
    // The failure showed its service down: no later target asks it.
    bool tookServiceDown = false;
};

} // namespace pinpost::cli
