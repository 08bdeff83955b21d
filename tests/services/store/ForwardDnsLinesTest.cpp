/*
 * Checks ForwardDnsLineReader, which turns text into sightings one line at a time, on JSON lines,
 * zone file records, name and address pairs, hosts files, dnsmasq logs and Zeek tables. The table
 * cases each get a new reader and may first feed it lines that only set up its state. The tests
 * after the table keep one reader over several lines, because the origin, the last owner name and
 * the column header carry over from line to line. Read adds its sightings to the caller's vector,
 * so a test can gather those of many lines and compare them at the end.
 */
#include "ForwardDnsLines.h"

#include <ctime>
#include <gtest/gtest.h>

namespace pinpost::store {
namespace {

// Fixed, so that the expected times do not depend on the clock. Times in the lines are measured
// against it: 1700080000 is 80000 seconds later, less than a day of 86400, and is accepted, while
// 4102444800, decades ahead, is bad, as is -1.
constexpr UnixSeconds kImportedAt = 1700000000;

// The parts of a Sighting that the cases check, with an equality so that whole vectors can be
// compared, order included.
struct Seen {
    std::string name;
    std::string address;
    UnixSeconds at;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& seen, std::ostream* out) {
    *out << seen.name << "@" << seen.address << "/" << seen.at;
}

// One line with what the reader should make of it. The name goes into the test's name, so it may
// hold only letters, digits and underscores.
struct LineCase {
    const char* name;
    std::string line;
    LineVerdict verdict;
    // In the order the reader gives them: for a hosts line the names from left to right, for a
    // CNAME chain the name on the address line before the name first asked.
    std::vector<Seen> seen;
    // Lines read first, by the same reader (whose sightings are not the case's).
    std::vector<std::string> before = {};
};

void PrintTo(const LineCase& lineCase, std::ostream* out) {
    *out << lineCase.line;
}

// Names come out in lower case without their trailing dot, and IPv6 addresses in short form, so
// 2001:DB8:0:0:0:0:0:1 becomes 2001:db8::1. The type must agree with the address: an A record with
// an IPv6 value is bad, not skipped. Skipped is for well-formed lines that carry no address to
// store, such as an MX record or a dnsmasq query, and Blank for comments, empty lines and $TTL. A
// line counts as a whole, so one bad alias in a hosts line means that its good names are dropped
// too.
const LineCase kLines[] = {
    // JSON lines as public forward-DNS data sets give them.
    {"JsonA",
     R"({"timestamp":"1699999999","name":"WWW.Example.com.","type":"a","value":"192.0.2.1"})",
     LineVerdict::Observed,
     {{"www.example.com", "192.0.2.1", 1699999999}}},
    {"JsonFieldsInAnyOrderWithANumericTimestamp",
     R"({"value":"192.0.2.1","type":"A","extra":[1,{"x":2}],"name":"a.example","timestamp":42})",
     LineVerdict::Observed,
     {{"a.example", "192.0.2.1", 42}}},
    {"JsonWithoutTimestampTakesTheImportTime",
     R"( {"name":"a.example","type":"a","value":"192.0.2.1"} )",
     LineVerdict::Observed,
     {{"a.example", "192.0.2.1", kImportedAt}}},
    {"JsonEscapedName",
     R"({"name":"a\u002eexample","type":"a","value":"192.0.2.1"})",
     LineVerdict::Observed,
     {{"a.example", "192.0.2.1", kImportedAt}}},
    {"JsonOtherTypeIsSkipped",
     R"({"name":"a.example","type":"cname","value":"b.example"})",
     LineVerdict::Skipped,
     {}},
    {"JsonAWithoutAnIpv4Value",
     R"({"name":"a.example","type":"a","value":"b.example"})",
     LineVerdict::Bad,
     {}},
    {"JsonMissingValue", R"({"name":"a.example","type":"a"})", LineVerdict::Bad, {}},
    {"JsonNonStringName", R"({"name":7,"type":"a","value":"192.0.2.1"})", LineVerdict::Bad, {}},
    {"JsonBadTimestamp",
     R"({"timestamp":"soon","name":"a.example","type":"a","value":"192.0.2.1"})",
     LineVerdict::Bad,
     {}},
    {"JsonCutShort", R"({"name":"a.example","type":"a","value":"192.0.)", LineVerdict::Bad, {}},
    {"JsonWithTrailingText",
     R"({"name":"a.example","type":"a","value":"192.0.2.1"} x)",
     LineVerdict::Bad,
     {}},
    {"JsonArrayIsNoRecord", R"(["a.example","192.0.2.1"])", LineVerdict::Bad, {}},
    // Zone file records.
    {"ZoneAbsoluteOwner",
     "www.example.org. 3600 IN A 192.0.2.7",
     LineVerdict::Observed,
     {{"www.example.org", "192.0.2.7", kImportedAt}}},
    {"ZoneClassBeforeTtl",
     "www.example.org. IN 3600 A 192.0.2.7",
     LineVerdict::Observed,
     {{"www.example.org", "192.0.2.7", kImportedAt}}},
    {"ZoneBare",
     "host.example. a 192.0.2.7 ; a comment",
     LineVerdict::Observed,
     {{"host.example", "192.0.2.7", kImportedAt}}},
    {"ZoneOtherTypeIsSkipped",
     "example.org. 3600 IN MX 10 mail.example.org.",
     LineVerdict::Skipped,
     {}},
    {"ZoneAWithTwoAddresses", "www.example.org. IN A 192.0.2.7 192.0.2.8", LineVerdict::Bad, {}},
    {"ZoneAWithNoAddress", "www.example.org. IN A not-an-address", LineVerdict::Bad, {}},
    // Pairs and hosts file lines.
    {"NameThenAddress",
     "a.example 192.0.2.1",
     LineVerdict::Observed,
     {{"a.example", "192.0.2.1", kImportedAt}}},
    {"AddressThenName",
     "192.0.2.1\ta.example",
     LineVerdict::Observed,
     {{"a.example", "192.0.2.1", kImportedAt}}},
    {"QuotedCsv",
     "\"a.example\",\"192.0.2.1\"\r",
     LineVerdict::Observed,
     {{"a.example", "192.0.2.1", kImportedAt}}},
    {"HostsLineWithAliases",
     "192.0.2.1 a.example b.example # comment",
     LineVerdict::Observed,
     {{"a.example", "192.0.2.1", kImportedAt}, {"b.example", "192.0.2.1", kImportedAt}}},
    {"HostsLineWithABadAliasGivesNothing",
     "192.0.2.1 a.example b\x01.example",
     LineVerdict::Bad,
     {}},
    {"TwoNames", "a.example b.example", LineVerdict::Bad, {}},
    {"OneField", "a.example", LineVerdict::Bad, {}},
    {"NameThenIpv6AddressInAnyForm",
     "a.example 2001:DB8:0:0:0:0:0:1",
     LineVerdict::Observed,
     {{"a.example", "2001:db8::1", kImportedAt}}},
    {"HostsLineWithIpv6",
     "::1 localhost ip6-localhost",
     LineVerdict::Observed,
     {{"localhost", "::1", kImportedAt}, {"ip6-localhost", "::1", kImportedAt}}},
    {"JsonAaaa",
     R"({"name":"v6.example","type":"aaaa","value":"2001:db8:0::0:7"})",
     LineVerdict::Observed,
     {{"v6.example", "2001:db8::7", kImportedAt}}},
    {"JsonAWithAnIpv6Value",
     R"({"name":"a.example","type":"a","value":"2001:db8::1"})",
     LineVerdict::Bad,
     {}},
    {"JsonAaaaWithAnIpv4Value",
     R"({"name":"a.example","type":"aaaa","value":"192.0.2.1"})",
     LineVerdict::Bad,
     {}},
    {"ZoneAaaa",
     "v6.example.org. 300 IN AAAA 2001:db8::a",
     LineVerdict::Observed,
     {{"v6.example.org", "2001:db8::a", kImportedAt}}},
    {"ZoneAWithAnIpv6Address", "v6.example.org. IN A 2001:db8::a", LineVerdict::Bad, {}},
    {"BracketedIpv6IsNoAddress",
     "a.example [2001:db8::1]",
     LineVerdict::Bad,
     {}}, // Nothing to read.
    {"Empty", "", LineVerdict::Blank, {}},
    {"Blanks", " \t ", LineVerdict::Blank, {}},
    {"HashComment", "# name address", LineVerdict::Blank, {}},
    {"SemicolonComment", "; zone comment", LineVerdict::Blank, {}},
    {"TtlDirective", "$TTL 3600", LineVerdict::Blank, {}},
    // What a zone file asks for and this reader does not do is said, not passed over.
    {"IncludeIsNotFollowed", "$INCLUDE other.zone", LineVerdict::Bad, {}},
    {"GenerateIsNotExpanded", "$GENERATE 1-9 host$ A 192.0.2.$", LineVerdict::Bad, {}},
    {"UnknownDirective", "$ORIGINATE example.org.", LineVerdict::Bad, {}},
    {"OriginThatIsNoName", "$ORIGIN exa mple..org", LineVerdict::Bad, {}},
    {"OriginWithoutAName", "$ORIGIN", LineVerdict::Bad, {}},
    // A hosts line whose name is also a record type is still a hosts line.
    {"HostsLineNamedLikeARecordType",
     "192.0.2.53 mx",
     LineVerdict::Observed,
     {{"mx", "192.0.2.53", kImportedAt}}},
    {"HostsLineNamedLikeARecordTypeWithAnAlias",
     "192.0.2.53 NS ns.example",
     LineVerdict::Observed,
     {{"ns", "192.0.2.53", kImportedAt}, {"ns.example", "192.0.2.53", kImportedAt}}},
    // A number is no host name: no top-level domain is numeric.
    {"HostsLineWithANumberForAName", "192.0.2.53 300 host300", LineVerdict::Bad, {}},
    {"NumericDottedName", "1.2 192.0.2.1", LineVerdict::Bad, {}},
    {"JsonNumericName",
     R"({"name":"2130706433","type":"a","value":"127.0.0.1"})",
     LineVerdict::Bad,
     {}},
    // A time outside what a sighting can have been.
    {"JsonTimestampAtTheLimitOfItsType",
     R"({"timestamp":"9223372036854775807","name":"a.example","type":"a","value":"192.0.2.1"})",
     LineVerdict::Bad,
     {}},
    {"JsonTimestampFarInTheFuture",
     R"({"timestamp":4102444800,"name":"a.example","type":"a","value":"192.0.2.1"})",
     LineVerdict::Bad,
     {}},
    {"JsonTimestampBefore1970",
     R"({"timestamp":"-1","name":"a.example","type":"a","value":"192.0.2.1"})",
     LineVerdict::Bad,
     {}},
    {"JsonTimestampWithinADayOfTheImport",
     R"({"timestamp":1700080000,"name":"a.example","type":"a","value":"192.0.2.1"})",
     LineVerdict::Observed,
     {{"a.example", "192.0.2.1", 1700080000}}},
    // dnsmasq's and Pi-hole's query log; a line without a syslog time is seen at the import.
    {"DnsmasqReply",
     "dnsmasq[812]: reply WWW.Example.com is 192.0.2.1",
     LineVerdict::Observed,
     {{"www.example.com", "192.0.2.1", kImportedAt}}},
    {"DnsmasqCachedIpv6",
     "dnsmasq[812]: cached v6.example is 2001:DB8::1",
     LineVerdict::Observed,
     {{"v6.example", "2001:db8::1", kImportedAt}}},
    {"DnsmasqExtraLogging",
     "dnsmasq[812]: 7 10.0.0.5/41234 reply a.example is 192.0.2.1",
     LineVerdict::Observed,
     {{"a.example", "192.0.2.1", kImportedAt}}},
    {"DnsmasqQuery", "dnsmasq[812]: query[A] a.example from 10.0.0.5", LineVerdict::Skipped, {}},
    {"DnsmasqNxdomain", "dnsmasq[812]: reply gone.example is NXDOMAIN", LineVerdict::Skipped, {}},
    {"DnsmasqCname", "dnsmasq[812]: reply www.github.com is <CNAME>", LineVerdict::Skipped, {}},
    // A CNAME answer: "NAME is <CNAME>", then the lines of the name its chain ends at, whose
    // addresses are sightings of the name asked too.
    {"DnsmasqAddressAtTheEndOfACnameChain",
     "dnsmasq[812]: reply github.com is 140.82.121.4",
     LineVerdict::Observed,
     {{"github.com", "140.82.121.4", kImportedAt}, {"www.github.com", "140.82.121.4", kImportedAt}},
     {"dnsmasq[812]: query[A] www.github.com from 10.0.0.5",
      "dnsmasq[812]: forwarded www.github.com to 1.1.1.1",
      "dnsmasq[812]: reply www.github.com is <CNAME>"}},
    {"DnsmasqSecondAddressOfALongerCachedChain",
     "dnsmasq[812]: cached c.example is 192.0.2.2",
     LineVerdict::Observed,
     {{"c.example", "192.0.2.2", kImportedAt}, {"a.example", "192.0.2.2", kImportedAt}},
     {"dnsmasq[812]: cached A.example is <CNAME>", "dnsmasq[812]: cached b.example is <CNAME>",
      "dnsmasq[812]: cached c.example is 192.0.2.1"}},
    {"DnsmasqChainOfTheSameQueryWithExtraLogging",
     "dnsmasq[812]: 7 10.0.0.5/41234 reply b.example is 192.0.2.4",
     LineVerdict::Observed,
     {{"b.example", "192.0.2.4", kImportedAt}, {"a.example", "192.0.2.4", kImportedAt}},
     {"dnsmasq[812]: 7 10.0.0.5/41234 reply a.example is <CNAME>"}},
    // What ends a chain: another query's line, a line for another name, any other dnsmasq line.
    {"DnsmasqChainOfAnotherQuery",
     "dnsmasq[812]: 8 10.0.0.6/5353 reply b.example is 192.0.2.4",
     LineVerdict::Observed,
     {{"b.example", "192.0.2.4", kImportedAt}},
     {"dnsmasq[812]: 7 10.0.0.5/41234 reply a.example is <CNAME>"}},
    {"DnsmasqReplyForAnotherNameAfterAChain",
     "dnsmasq[812]: reply other.example is 192.0.2.9",
     LineVerdict::Observed,
     {{"other.example", "192.0.2.9", kImportedAt}},
     {"dnsmasq[812]: reply a.example is <CNAME>", "dnsmasq[812]: reply b.example is 192.0.2.1"}},
    {"DnsmasqReplyAfterAQueryLine",
     "dnsmasq[812]: reply z.example is 192.0.2.3",
     LineVerdict::Observed,
     {{"z.example", "192.0.2.3", kImportedAt}},
     {"dnsmasq[812]: reply a.example is <CNAME>", "dnsmasq[812]: query[A] z.example from ::1"}},
    {"DnsmasqNewChainAfterAChain",
     "dnsmasq[812]: reply y.example is 192.0.2.8",
     LineVerdict::Observed,
     {{"y.example", "192.0.2.8", kImportedAt}, {"x.example", "192.0.2.8", kImportedAt}},
     {"dnsmasq[812]: reply a.example is <CNAME>", "dnsmasq[812]: reply b.example is 192.0.2.1",
      "dnsmasq[812]: reply x.example is <CNAME>"}},
};

class StoreLineReader : public ::testing::TestWithParam<LineCase> {};

TEST_P(StoreLineReader, GivesItsSightings) {
    const LineCase& expected = GetParam();
    // A new reader for each case: an origin, owner name or open CNAME chain would otherwise leak
    // into the next case.
    ForwardDnsLineReader reader(kImportedAt);
    std::vector<Sighting> out;
    // Must still be empty at the end unless the verdict is Bad, so the reader may not leave a
    // reason on lines it accepts, skips or finds blank.
    std::string why;
    for (const std::string& line : expected.before)
        reader.Read(line, out, why);
    // Read adds to out, and address lines among those read before have left sightings there that
    // are not part of the case.
    out.clear();
    why.clear();
    EXPECT_EQ(reader.Read(expected.line, out, why), expected.verdict);
    std::vector<Seen> seen;
    for (const Sighting& one : out)
        seen.push_back({one.name, one.address, one.seenAt});
    EXPECT_EQ(seen, expected.seen);
    // A bad line is shown with its reason.
    EXPECT_EQ(why.empty(), expected.verdict != LineVerdict::Bad) << why;
}

// No prefix: every suite of the store's tests starts with "Store", so that one filter
// (--gtest_filter='Store*') selects them all.
INSTANTIATE_TEST_SUITE_P(, StoreLineReader, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StoreZoneFile, OriginAndOwnerCarryOverFromLineToLine) {
    ForwardDnsLineReader reader(kImportedAt);
    std::vector<Sighting> out;
    std::string why;
    for (const char* line : {"$ORIGIN Example.ORG.", "@ 3600 IN A 192.0.2.1", "www IN A 192.0.2.2",
                             "    IN A 192.0.2.3", "mail IN MX 10 mx", "   A 192.0.2.4",
                             "abs.example.net. A 192.0.2.5"})
        reader.Read(line, out, why);
    // Leaves out the time, since these lines carry none.
    std::vector<std::string> seen;
    for (const Sighting& one : out)
        seen.push_back(one.name + "@" + one.address);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"example.org@192.0.2.1", "www.example.org@192.0.2.2",
                                        "www.example.org@192.0.2.3", "mail.example.org@192.0.2.4",
                                        "abs.example.net@192.0.2.5"}));
}

TEST(ZeekTsv, TheFieldsHeaderNamesTheColumnsOfTheLinesAfterIt) {
    ForwardDnsLineReader reader(kImportedAt);
    std::vector<Sighting> out;
    std::string why;
    // Read in this order by one reader, as the records depend on the #fields line before them. The
    // pair near the end has two columns instead of eight and is read as a name and an address.
    const std::vector<std::pair<std::string, LineVerdict>> lines = {
        {"#separator \\x09", LineVerdict::Blank},
        {"#set_separator\t,", LineVerdict::Blank},
        {"#fields\tts\tuid\tid.orig_h\tquery\tqtype_name\trcode_name\tanswers\tTTLs",
         LineVerdict::Blank},
        {"#types\ttime\tstring\taddr\tstring\tstring\tstring\tvector[string]\tvector[interval]",
         LineVerdict::Blank},
        {"1699999100.5\tC1\t10.0.0.5\twww.example\tA\tNOERROR\t192.0.2.1,192.0.2.2\t60,60",
         LineVerdict::Observed},
        {"1699999200.0\tC2\t10.0.0.5\talias.example\tA\tNOERROR\tcdn.example,192.0.2.3\t60,60",
         LineVerdict::Observed},
        {"1699999300.0\tC3\t10.0.0.5\tgone.example\tA\tNXDOMAIN\t-\t-", LineVerdict::Skipped},
        {"1699999300.0\tC4\t10.0.0.5\tx.example\tA\tNOERROR\t-\t-", LineVerdict::Skipped},
        {"soon\tC5\t10.0.0.5\ty.example\tA\tNOERROR\t192.0.2.4\t60", LineVerdict::Bad},
        // Another TSV in the same file is read as it always is.
        {"pair.example\t192.0.2.9", LineVerdict::Observed},
        {"#close\t2023-11-14-22-00-00", LineVerdict::Blank},
    };
    for (const auto& [line, verdict] : lines)
        EXPECT_EQ(reader.Read(line, out, why), verdict) << line;
    std::vector<std::string> seen;
    for (const Sighting& one : out)
        seen.push_back(one.name + "@" + one.address + "/" + std::to_string(one.seenAt));
    // The fraction of a time is dropped, so 1699999100.5 becomes 1699999100; the plain pair has no
    // time and takes the import's 1700000000.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "www.example@192.0.2.1/1699999100", "www.example@192.0.2.2/1699999100",
                        "alias.example@192.0.2.3/1699999200", "cdn.example@192.0.2.3/1699999200",
                        "pair.example@192.0.2.9/1700000000"}));
}

// A syslog time has no year and no zone, so the reader must supply both. The expected values come
// from mktime, which works in local time, so they follow the zone of the machine that runs the
// test.
TEST(DnsmasqLog, TheSyslogTimeIsLocalTimeInTheYearOfTheImport) {
    // 2023-11-14 22:13:20 UTC is the import; times are read in this machine's zone.
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so this is November 2023 and month 11 below is
    // December.
    when.tm_year = 2023 - 1900;
    when.tm_mon = 10;
    when.tm_mday = 14;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 7;
    // Lets mktime work out whether summer time was in force.
    when.tm_isdst = -1;
    const UnixSeconds thisYear = std::mktime(&when);
    when.tm_year -= 1;
    when.tm_mon = 11;
    when.tm_mday = 31;
    // mktime has filled in tm_isdst for the November date, so it is set back to -1 for the
    // December one.
    when.tm_isdst = -1;
    const UnixSeconds lastYear = std::mktime(&when);

    ForwardDnsLineReader reader(kImportedAt);
    std::vector<Sighting> out;
    std::string why;
    EXPECT_EQ(reader.Read("Nov 14 09:05:07 dnsmasq[812]: reply a.example is 192.0.2.1", out, why),
              LineVerdict::Observed);
    // Late December read in November is last December, not a time ahead.
    EXPECT_EQ(
        reader.Read("Dec 31 09:05:07 pihole dnsmasq[812]: reply b.example is 192.0.2.2", out, why),
        LineVerdict::Observed);
    // The lines below index out, so a missing sighting has to stop the test here.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].seenAt, thisYear);
    EXPECT_EQ(out[1].seenAt, lastYear);
}

// sub has no dot at the end, so it is put under example.org and rel becomes rel.sub.example.org.
// bad..name has an empty label and is refused; the origin stays, and kept becomes
// kept.sub.example.org. other.net. ends in a dot and replaces the origin altogether.
TEST(ZoneFile, ARelativeOriginIsUnderTheOriginBeforeItAndABadOneKeepsIt) {
    ForwardDnsLineReader reader(kImportedAt);
    std::vector<Sighting> out;
    std::string why;
    // The verdicts are not checked here, only what the later records make of the origin.
    for (const char* line :
         {"$ORIGIN example.org.", "$ORIGIN sub", "rel A 192.0.2.1", "$ORIGIN bad..name",
          "kept A 192.0.2.2", "$ORIGIN other.net.", "abs A 192.0.2.3"})
        reader.Read(line, out, why);
    std::vector<std::string> seen;
    for (const Sighting& one : out)
        seen.push_back(one.name + "@" + one.address);
    EXPECT_EQ(seen, (std::vector<std::string>{"rel.sub.example.org@192.0.2.1",
                                              "kept.sub.example.org@192.0.2.2",
                                              "abs.other.net@192.0.2.3"}));
}

} // namespace
} // namespace pinpost::store
