#pragma once

#include <memory>
#include <netinet/in.h>
#include <optional>
#include <string>

namespace pinpost::answers {

// What a city-level record says about an address; an empty text means the record has none.
struct GeoRecord {
    std::string city;
    std::string state;               // the record's "state1": state, region or province
    std::string countryCode;         // ISO 3166-1 alpha-2
    std::optional<double> latitude;  // degrees north, as the record has it
    std::optional<double> longitude; // degrees east
};

// A city-level geolocation database in the MaxMind DB format, laid out as DB-IP's free city
// database is: a flat map per network with the UTF-8 strings "city", "state1" and
// "country_code", and the numbers (float or double) "latitude" and "longitude". Read through a
// memory map; lookups may run on many threads at once.
class GeoDatabase {
public:
    // Opens and checks the file; throws pinpost::Exception with the reason when it is not a
    // readable MaxMind DB.
    explicit GeoDatabase(const std::string& path);
    ~GeoDatabase();
    GeoDatabase(const GeoDatabase&) = delete;
    GeoDatabase& operator=(const GeoDatabase&) = delete;

    // The record of the network holding `address`, or nothing when the database knows none
    // (private, loopback and reserved ranges are in no network). Fields of another type than
    // the one above, or that cannot be read, are left empty.
    std::optional<GeoRecord> Lookup(const in_addr& address) const;

    // The same for an IPv6 address; nothing in a database that holds IPv4 networks only.
    std::optional<GeoRecord> Lookup(const in6_addr& address) const;

    // The database's own description of itself ("city ipv4", say).
    std::string DatabaseType() const;

    // The day the database was built, as its metadata says, "YYYY-MM-DD" in UTC.
    std::string BuildDate() const;

private:
    std::optional<GeoRecord> LookupSocketAddress(const void* socketAddress) const;

    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

} // namespace pinpost::answers
