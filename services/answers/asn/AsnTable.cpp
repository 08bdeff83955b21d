/*
 * Turns CSV lines of address ranges into sorted arrays that tell which AS an address belongs to.
 * AddCsv splits each line, parses its ends and number and appends a range that refers to its
 * organisation by an index into the shared pool of texts. Finish then sorts both arrays, and only
 * after that do the binary searches of the two Lookup overloads hold. FromFiles keeps that order
 * itself, AddCsv for each line and then Finish, so its callers get a table ready to ask.
 */
#include "AsnTable.h"

#include "Exception.h"
#include "IpAddress.h"
#include "Ipv4Address.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace pinpost::answers {

namespace {

// The fields of one CSV line (RFC 4180 quoting); nothing when a quote is left open or stray.
std::optional<std::vector<std::string>> CsvFields(std::string_view line) {
    // The loop also runs with at equal to the size, so a comma at the end of the line gives one
    // more, empty field: "a," yields "a" and "". The reference to the last field is taken anew
    // each turn because emplace_back may move the fields.
    std::vector<std::string> fields(1);
    std::size_t at = 0;
    while (at <= line.size()) {
        std::string& field = fields.back();
        if (at < line.size() && line[at] == '"') {
            ++at;
            for (;;) {
                if (at >= line.size())
                    return std::nullopt;
                if (line[at] == '"') {
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        field += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += line[at++];
            }
            if (at < line.size() && line[at] != ',')
                return std::nullopt;
        } else {
            const std::size_t comma = std::min(line.find(',', at), line.size());
            field.assign(line.substr(at, comma - at));
            if (field.find('"') != std::string::npos)
                return std::nullopt;
            at = comma;
        }
        if (at >= line.size())
            break;
        ++at; // the comma
        fields.emplace_back();
    }
    return fields;
}

std::uint32_t HostOrder(const in_addr& address) {
    return ntohl(address.s_addr);
}

} // namespace

// Shifts the first eight bytes into high and the last eight into low, most significant first, so
// comparing high and then low orders addresses numerically; ::1 becomes {0, 1}.
AsnTable::Address6 AsnTable::ValueOf(const in6_addr& address) {
    Address6 value{0, 0};
    for (int i = 0; i < 8; ++i) {
        value.high = value.high << 8 | address.s6_addr[i];
        value.low = value.low << 8 | address.s6_addr[i + 8];
    }
    return value;
}

// The size is read before the insertion, so a new text gets the next free index and a known one
// keeps its own. After "Abc" and "De" the pool is "AbcDe" and the starts are 0, 3, 5. Finish
// empties the index, so adding afterwards would number from 0 again and point at the wrong texts.
std::uint32_t AsnTable::Organisation(std::string_view text) {
    const auto [found, added] = m_organisationIndex.try_emplace(
        std::string(text), static_cast<std::uint32_t>(m_organisationIndex.size()));
    if (added) {
        if (m_organisationStart.empty())
            m_organisationStart.push_back(0);
        m_organisations += text;
        m_organisationStart.push_back(static_cast<std::uint32_t>(m_organisations.size()));
    }
    return found->second;
}

std::size_t AsnTable::AddCsv(std::string_view text) {
    std::size_t notRanges = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        const auto fields = CsvFields(line);
        std::uint32_t number = 0;
        const auto numberParsed = [&] {
            const std::string& digits = (*fields)[2];
            const auto [last, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), number);
            return error == std::errc() && last == digits.data() + digits.size() && !digits.empty();
        };
        // The order matters: numberParsed reads the third field, which is sure to exist only once
        // the first two tests have passed. It wants the whole field to be digits, so "AS64500"
        // fails, and 4294967296 fails as too large.
        if (!fields || fields->size() != 4 || !numberParsed()) {
            ++notRanges;
            continue;
        }
        const std::string& organisation = (*fields)[3];
        const auto first4 = store::ParseIpv4((*fields)[0]);
        const auto last4 = store::ParseIpv4((*fields)[1]);
        if (first4 && last4) {
            if (HostOrder(*first4) > HostOrder(*last4)) {
                ++notRanges;
                continue;
            }
            m_v4.push_back(
                {HostOrder(*first4), HostOrder(*last4), number, Organisation(organisation)});
            continue;
        }
        // Also reached with one IPv4 end; the tests of first4 and last4 refuse such a mixed line
        // whatever ParseIpv6 makes of it.
        const auto first6 = store::ParseIpv6((*fields)[0]);
        const auto last6 = store::ParseIpv6((*fields)[1]);
        if (!first6 || !last6 || first4 || last4) {
            ++notRanges;
            continue;
        }
        const Address6 first = ValueOf(*first6);
        const Address6 last = ValueOf(*last6);
        if (first > last) {
            ++notRanges;
            continue;
        }
        m_v6.push_back({first, last, number, Organisation(organisation)});
    }
    return notRanges;
}

void AsnTable::Finish() {
    std::sort(
        m_v4.begin(), m_v4.end(),
        [](const Range4& a, const Range4& b) { return a.first < b.first; });
    std::sort(m_v6.begin(), m_v6.end(),
              [](const Range6& a, const Range6& b) { return a.first < b.first; });
    m_v4.shrink_to_fit();
    m_v6.shrink_to_fit();
    m_organisations.shrink_to_fit();
    m_organisationStart.shrink_to_fit();
    // The index only served to store each text once.
    std::unordered_map<std::string, std::uint32_t>().swap(m_organisationIndex);
}

AsnTable AsnTable::FromFiles(const std::vector<std::string>& paths) {
    AsnTable table;
    for (const std::string& path : paths) {
        const auto failed = [&](const std::string& reason) {
            return Exception("cannot use the AS table " + path + ": " + reason);
        };
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error))
            throw failed(error ? error.message() : "not a regular file");
        std::ifstream file(path, std::ios::binary);
        if (!file)
            throw failed(std::strerror(errno));
        std::size_t lines = 0;
        std::size_t notRanges = 0;
        for (std::string line; std::getline(file, line);) {
            ++lines;
            notRanges += table.AddCsv(line);
        }
        if (file.bad())
            throw failed(std::strerror(errno));
        if (lines > 0 && notRanges == lines)
            throw failed("it holds no address ranges (lines of start,end,number,organisation)");
    }
    table.Finish();
    return table;
}

AsRecord AsnTable::Record(std::uint32_t number, std::uint32_t organisation) const {
    // The extra start at the end makes organisation + 1 valid for the last text too.
    const std::uint32_t start = m_organisationStart[organisation];
    return {number, m_organisations.substr(start, m_organisationStart[organisation + 1] - start)};
}

std::optional<AsRecord> AsnTable::Lookup(const in_addr& address) const {
    const std::uint32_t value = HostOrder(address);
    // Finds the first range that starts after the address; the one before it is the only
    // candidate. With ranges 10-20 and 30-40, 25 gets 10-20 and fails on its end, while 5 has no
    // range before it.
    auto after = std::upper_bound(m_v4.begin(), m_v4.end(), value,
                                  [](std::uint32_t v, const Range4& r) { return v < r.first; });
    if (after == m_v4.begin())
        return std::nullopt;
    const Range4& range = *std::prev(after);
    if (value > range.last)
        return std::nullopt;
    return Record(range.number, range.organisation);
}

std::optional<AsRecord> AsnTable::Lookup(const in6_addr& address) const {
    const Address6 value = ValueOf(address);
    auto after = std::upper_bound(m_v6.begin(), m_v6.end(), value,
                                  [](const Address6& v, const Range6& r) { return v < r.first; });
    if (after == m_v6.begin())
        return std::nullopt;
    const Range6& range = *std::prev(after);
    if (value > range.last)
        return std::nullopt;
    return Record(range.number, range.organisation);
}

} // namespace pinpost::answers
