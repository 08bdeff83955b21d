#pragma once

#include <string>

namespace pinpost::lookup {

// Base URLs (scheme, "://", host, optional port) of the three services a lookup asks.
struct ServiceUrls {
    std::string nameToAddress;
    std::string location;
    std::string reverseIp;
};

// The bases this build was configured with.
ServiceUrls BuiltInServiceUrls();

} // namespace pinpost::lookup
