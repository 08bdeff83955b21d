// The passive-DNS Common Output Format as pinpostd writes and reads it.

#include "CofRecords.h"

#include <gtest/gtest.h>
#include <limits>

namespace pinpost::store {
namespace {

// Given to each reader as the time of the import. A line without any time gets it as both of its
// zone times.
constexpr UnixSeconds kImportedAt = 1700000000;

// Builds a record from plain values. Zone times left out stay unset, and the formatter then writes
// no zone fields; with a count of 0 it writes no time_first, time_last or count.
PairRecord Record(std::string address, std::string name, UnixSeconds first, UnixSeconds last,
                  std::int64_t count, std::optional<UnixSeconds> zoneFirst = {},
                  std::optional<UnixSeconds> zoneLast = {}) {
    PairRecord record;
    record.address = std::move(address);
    record.name = std::move(name);
    record.timeFirst = first;
    record.timeLast = last;
    record.count = count;
    record.zoneFirst = zoneFirst;
    record.zoneLast = zoneLast;
    return record;
}

// Compares whole lines, so the order of the fields is fixed as well as their values. Record takes
// no type: the rrtype of A or AAAA has to come from the form of the address.
TEST(CofRecords, EachSourceHasItsOwnFieldsInOneOrder) {
    EXPECT_EQ(FormatCofRecord(Record("192.0.2.1", "www.example.com", 100, 300, 2)),
              R"({"rrname":"www.example.com","rrtype":"A","rdata":"192.0.2.1",)"
              R"("time_first":100,"time_last":300,"count":2})");
    // Imported without a time: zone times, and no sighting is claimed.
    EXPECT_EQ(FormatCofRecord(Record("2001:db8::1", "v6.example", 50, 60, 0, 50, 60)),
              R"({"rrname":"v6.example","rrtype":"AAAA","rdata":"2001:db8::1",)"
              R"("zone_time_first":50,"zone_time_last":60})");
    // With a count of 1 and zone times set, both groups are written, the sighting's 100 to 100
    // first and then the zone's 90 to 200.
    EXPECT_EQ(FormatCofRecord(Record("192.0.2.1", "both.example", 100, 100, 1, 90, 200)),
              R"({"rrname":"both.example","rrtype":"A","rdata":"192.0.2.1",)"
              R"("time_first":100,"time_last":100,"count":1,)"
              R"("zone_time_first":90,"zone_time_last":200})");
    // A folded name may hold any printable byte; the JSON stays whole.
    EXPECT_EQ(FormatCofRecord(Record("192.0.2.1", "q\"\\.example", 1, 1, 1)),
              R"({"rrname":"q\"\\.example","rrtype":"A","rdata":"192.0.2.1",)"
              R"("time_first":1,"time_last":1,"count":1})");
}

// Each character to escape alone, the longest numbers, and a record longer than any stored one:
// each written whole, however the line is built.
TEST(CofRecords, EscapesAndLongestFieldsAreWrittenWhole) {
    // The smallest value takes 20 characters with its sign and the largest 19, the widest these
    // number fields can print.
    constexpr auto kLeast = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMost = std::numeric_limits<std::int64_t>::max();
    const std::string quotes(600, '"');
    // Built in a lambda called at once so that the result can be const. Each of the 600 quotes
    // becomes a backslash and a quote, 1200 characters in all.
    const std::string escapedQuotes = [&] {
        std::string escaped;
        for (std::size_t i = 0; i < quotes.size(); ++i)
            escaped += "\\\"";
        return escaped;
    }();
    const struct {
        PairRecord record;
        std::string line;
    } cases[] = {
        {Record("192.0.2.1", "back\\slash.example", 1, 2, 3),
         R"({"rrname":"back\\slash.example","rrtype":"A","rdata":"192.0.2.1",)"
         R"("time_first":1,"time_last":2,"count":3})"},
        {Record("192.0.2.1", "quote\".example", 1, 2, 3),
         R"({"rrname":"quote\".example","rrtype":"A","rdata":"192.0.2.1",)"
         R"("time_first":1,"time_last":2,"count":3})"},
        {Record("ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255", "n.example", kLeast, kMost, kMost,
                kLeast, kMost),
         R"({"rrname":"n.example","rrtype":"AAAA","rdata":"ffff:ffff:ffff:ffff:ffff:ffff:)"
         R"(255.255.255.255","time_first":-9223372036854775808,"time_last":9223372036854775807,)"
         R"("count":9223372036854775807,"zone_time_first":-9223372036854775808,)"
         R"("zone_time_last":9223372036854775807})"},
        {Record("192.0.2.1", quotes, 1, 2, 3),
         R"({"rrname":")" + escapedQuotes +
             R"(","rrtype":"A","rdata":"192.0.2.1","time_first":1,"time_last":2,"count":3})"},
    };
    for (const auto& [record, line] : cases) {
        EXPECT_EQ(FormatCofRecord(record), line);
        // Added after what the output already holds.
        std::string out = "before\n";
        // AppendCofRecord has to leave the text before it alone and add no newline of its own,
        // since the expected output is exactly the prefix and the line.
        AppendCofRecord(out, record);
        EXPECT_EQ(out, "before\n" + line);
    }
}

// The v6.example record has a count of 0, so its line carries only zone times; its plain times are
// the same 50 and 60, so the reader can restore them from there. The last record runs from -5 to
// 0, which shows that times before 1970 are read back too.
TEST(CofRecords, WhatIsWrittenReadsBackAsItWas) {
    const PairRecord records[] = {
        Record("192.0.2.1", "www.example.com", 100, 300, 2),
        Record("2001:db8::1", "v6.example", 50, 60, 0, 50, 60),
        Record("192.0.2.1", "both.example", 100, 100, 1, 90, 200),
        Record("192.0.2.1", "q\"\\.example", -5, 0, 7),
    };
    CofLineReader reader(kImportedAt);
    for (const PairRecord& record : records) {
        const std::string line = FormatCofRecord(record);
        ASSERT_TRUE(IsCofLine(line));
        std::vector<PairRecord> read;
        std::string why;
        ASSERT_EQ(reader.Read(line, read, why), LineVerdict::Observed) << line << ": " << why;
        // Stops the test when nothing was read, since read[0] below would be out of range.
        ASSERT_EQ(read.size(), 1u);
        EXPECT_TRUE(read[0] == record) << line << " read back as " << FormatCofRecord(read[0]);
    }
}

// One input line with the verdict and records expected for it. The name becomes part of the test's
// name, so it may hold only letters, digits and underscores.
struct ReadCase {
    const char* name;
    const char* line;
    LineVerdict verdict;
    std::vector<std::string> records; // as FormatCofRecord writes them
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. It prints the line, since the name is already in the test's name.
void PrintTo(const ReadCase& readCase, std::ostream* out) {
    *out << readCase.line;
}

// Field order, unknown fields and numbers given as strings do not matter to the reader. A list of
// addresses gives one record for each, and with times 10 and 20 but no count each gets a count of
// 2. Names lose their trailing dot and upper case, and addresses are brought to their short form,
// so 2001:db8:0::2 becomes 2001:db8::2.
const ReadCase kReads[] = {
    {"OtherServersTrailingDotsAndCase",
     R"({"count":5,"time_first":10,"rrtype":"a","rrname":"WWW.Example.COM.","rdata":"192.0.2.1","time_last":20,"bailiwick":"example.com.","sensor_id":"s1"})",
     LineVerdict::Observed,
     {R"({"rrname":"www.example.com","rrtype":"A","rdata":"192.0.2.1","time_first":10,"time_last":20,"count":5})"}},
    {"AListOfAddresses",
     R"({"rrname":"m.example","rrtype":"AAAA","rdata":["2001:DB8::1","2001:db8:0::2"],"time_first":"10","time_last":"20"})",
     LineVerdict::Observed,
     {R"({"rrname":"m.example","rrtype":"AAAA","rdata":"2001:db8::1","time_first":10,"time_last":20,"count":2})",
      R"({"rrname":"m.example","rrtype":"AAAA","rdata":"2001:db8::2","time_first":10,"time_last":20,"count":2})"}},
    {"NoTimeAtAllIsAZoneTimeOfTheImport",
     R"({"rrname":"z.example","rrtype":"A","rdata":"192.0.2.9"})",
     LineVerdict::Observed,
     {R"({"rrname":"z.example","rrtype":"A","rdata":"192.0.2.9","zone_time_first":1700000000,"zone_time_last":1700000000})"}},
    {"OtherTypesAreSkipped",
     R"({"rrname":"www.example","rrtype":"CNAME","rdata":"web.example.","time_first":1,"time_last":2})",
     LineVerdict::Skipped,
     {}},
    {"AnAddressOfTheOtherType",
     R"({"rrname":"www.example","rrtype":"A","rdata":"2001:db8::1","time_first":1,"time_last":2})",
     LineVerdict::Bad,
     {}},
    {"OneBadAddressInAListSpoilsTheLine",
     R"({"rrname":"www.example","rrtype":"A","rdata":["192.0.2.1","192.0.2.256"],"time_first":1,"time_last":2})",
     LineVerdict::Bad,
     {}},
    {"AFirstTimeWithoutALastTime",
     R"({"rrname":"www.example","rrtype":"A","rdata":"192.0.2.1","time_first":1})",
     LineVerdict::Bad,
     {}},
    {"ATimeThatIsNoNumber",
     R"({"rrname":"www.example","rrtype":"A","rdata":"192.0.2.1","time_first":"soon","time_last":2})",
     LineVerdict::Bad,
     {}},
    {"NoRdata", R"({"rrname":"www.example","rrtype":"A"})", LineVerdict::Bad, {}},
    {"NotAHostName", R"({"rrname":"a b","rrtype":"A","rdata":"192.0.2.1"})", LineVerdict::Bad, {}},
    {"CutShort", R"({"rrname":"www.example","rrtype":"A","rdata":"192.0)", LineVerdict::Bad, {}},
};

class CofReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CofReading, ReadsRecordsOfOtherServers) {
    const ReadCase& c = GetParam();
    CofLineReader reader(kImportedAt);
    std::vector<PairRecord> read;
    std::string why;
    EXPECT_EQ(reader.Read(c.line, read, why), c.verdict) << why;
    std::vector<std::string> written;
    for (const PairRecord& record : read)
        written.push_back(FormatCofRecord(record));
    // For a skipped or bad line the list is empty, so one bad address in a list must not leave the
    // good ones behind.
    EXPECT_EQ(written, c.records);
    // A bad line says why.
    EXPECT_TRUE(c.verdict != LineVerdict::Bad || !why.empty());
}

INSTANTIATE_TEST_SUITE_P(Lines, CofReading, ::testing::ValuesIn(kReads),
                         [](const auto& info) { return std::string(info.param.name); });

// The check only tells formats apart: the first line passes though it has no rrtype or rdata. The
// second is the JSON form that ForwardDnsLineReader reads, with name, type and value, and must not
// be taken for this one.
TEST(CofRecords, OnlyJsonObjectsWithAnRrnameAreCofLines) {
    EXPECT_TRUE(IsCofLine(R"(  {"rrname":"a.example"})"));
    EXPECT_FALSE(IsCofLine(R"({"name":"a.example","type":"a","value":"192.0.2.1"})"));
    EXPECT_FALSE(IsCofLine("rrname 192.0.2.1"));
}

} // namespace
} // namespace pinpost::store
