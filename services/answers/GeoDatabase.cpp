/*
 * Reads city-level facts out of a MaxMind DB file through libmaxminddb, which keeps the file
 * memory-mapped while the object lives. Both Lookup overloads wrap their address in a socket
 * address of its family and share LookupSocketAddress, which finds the entry and reads its fields
 * one by one. A field that is absent or of another type is left empty on its own, so the rest of
 * the record still comes through.
 */
#include "GeoDatabase.h"

#include "Exception.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <maxminddb.h>
#include <sys/socket.h>

namespace pinpost::answers {

struct GeoDatabase::Handle {
    MMDB_s mmdb{};
};

namespace {

// The null argument ends the library's variadic key path, here one key deep.
std::string StringField(MMDB_entry_s entry, const char* key) {
    MMDB_entry_data_s data{};
    if (MMDB_get_value(&entry, &data, key, nullptr) != MMDB_SUCCESS || !data.has_data ||
        data.type != MMDB_DATA_TYPE_UTF8_STRING)
        return {};
    // The library's text points into the mapped file and has no terminator, so the length is
    // passed and the bytes are copied out.
    return std::string(data.utf8_string, data.data_size);
}

std::optional<double> NumberField(MMDB_entry_s entry, const char* key) {
    MMDB_entry_data_s data{};
    if (MMDB_get_value(&entry, &data, key, nullptr) != MMDB_SUCCESS || !data.has_data)
        return std::nullopt;
    if (data.type == MMDB_DATA_TYPE_FLOAT)
        return data.float_value;
    if (data.type == MMDB_DATA_TYPE_DOUBLE)
        return data.double_value;
    // A number stored as an integer ends up here too and counts as absent.
    return std::nullopt;
}

} // namespace

// When this throws, the destructor does not run, so MMDB_close only meets a database that did
// open.
GeoDatabase::GeoDatabase(const std::string& path) : m_handle(std::make_unique<Handle>()) {
    const int status = MMDB_open(path.c_str(), MMDB_MODE_MMAP, &m_handle->mmdb);
    if (status != MMDB_SUCCESS) {
        std::string reason = MMDB_strerror(status);
        if (status == MMDB_IO_ERROR)
            reason += std::string(": ") + std::strerror(errno);
        throw Exception("cannot open the geolocation database " + path + ": " + reason);
    }
}

GeoDatabase::~GeoDatabase() {
    MMDB_close(&m_handle->mmdb);
}

std::optional<GeoRecord> GeoDatabase::Lookup(const in_addr& address) const {
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    // The address is already in network byte order, as the library expects, and is copied
    // unchanged.
    socketAddress.sin_addr = address;
    return LookupSocketAddress(&socketAddress);
}

std::optional<GeoRecord> GeoDatabase::Lookup(const in6_addr& address) const {
    sockaddr_in6 socketAddress{};
    socketAddress.sin6_family = AF_INET6;
    socketAddress.sin6_addr = address;
    return LookupSocketAddress(&socketAddress);
}

std::optional<GeoRecord> GeoDatabase::LookupSocketAddress(const void* socketAddress) const {
    // An IPv6 address in an IPv4 database is an error here, and so "not known".
    int error = MMDB_SUCCESS;
    MMDB_lookup_result_s result =
        MMDB_lookup_sockaddr(&m_handle->mmdb, static_cast<const sockaddr*>(socketAddress), &error);
    if (error != MMDB_SUCCESS || !result.found_entry)
        return std::nullopt;
    return GeoRecord{StringField(result.entry, "city"), StringField(result.entry, "state1"),
                     StringField(result.entry, "country_code"),
                     NumberField(result.entry, "latitude"), NumberField(result.entry, "longitude")};
}

std::string GeoDatabase::DatabaseType() const {
    const char* type = m_handle->mmdb.metadata.database_type;
    return type != nullptr ? type : "";
}

std::string GeoDatabase::BuildDate() const {
    const auto epoch = static_cast<std::time_t>(m_handle->mmdb.metadata.build_epoch);
    std::tm utc{};
    // "YYYY-MM-DD" takes 10 characters and a terminator; strftime returns 0 for a date too long
    // for the buffer, which then reads "unknown".
    char text[16] = {};
    if (gmtime_r(&epoch, &utc) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%d", &utc) == 0)
        return "unknown";
    return text;
}

} // namespace pinpost::answers
