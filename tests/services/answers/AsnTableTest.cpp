/*
 * Feeds CSV text of address ranges to the table and looks up single addresses of both families in
 * it. A table is filled by AddCsv, which returns how many lines it left out, and closed with
 * Finish before the first look-up; FromFiles gives a table ready for look-ups straight from paths.
 * Results are compared as text, which keeps the cases to one line each.
 */
#include "AsnTable.h"

#include "Exception.h"
#include "IpAddress.h"
#include "TestFolder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace pinpost::answers {
namespace {

// As the data set writes its lines, with the lines that must not count mixed in.
const char* const kCsv = "1.0.0.0,1.0.0.255,13335,\"Cloudflare, Inc.\"\r\n"
                         "1.0.4.0,1.0.7.255,38803,Gtelecom Pty Ltd\n"
                         "\n"
                         "10.0.0.0,10.0.0.0,64500,One Address\n"
                         "10.0.0.2,10.0.0.9,64501,\"Said \"\"Quoted\"\" <b>&</b>\"\n"
                         "255.255.255.0,255.255.255.255,64502,\n"
                         "2001:200::,2001:200:1b9:ffff:ffff:ffff:ffff:ffff,2500,WIDE Project\n"
                         "2001:200:1ba::,2001:200:1ba:ffff:ffff:ffff:ffff:ffff,24047,\"ISC\"\n"
                         "ffff::,ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff,64503,Top\n"
                         // Not ranges: each is counted and left out.
                         "start,end,number,organisation\n"
                         "10.1.0.9,10.1.0.0,64510,Backwards\n"
                         "10.2.0.0,2001:db8::,64511,Mixed Families\n"
                         "10.3.0.0,10.3.0.255,4294967296,Number Too Big\n"
                         "10.4.0.0,10.4.0.255,-1,Negative\n"
                         "10.5.0.0,10.5.0.255,64512,\"Open Quote\n"
                         "10.6.0.0,10.6.0.255,64513\n"
                         "10.7.0.0,10.7.0.255,64514,Too,Many\n"
                         "010.8.0.0,10.8.0.255,64515,Leading Zero\n";

// A record without an organisation still shows its number and a space, so it cannot be mistaken
// for no record.
std::string Describe(const std::optional<AsRecord>& record) {
    return record ? std::to_string(record->number) + " " + record->organisation : "(none)";
}

// The family of the parsed address picks the overload, so one list of cases can mix IPv4 and IPv6.
// A misspelt address gives a text of its own and cannot pass for a missing record.
std::string LookUp(const AsnTable& table, const char* address) {
    const auto parsed = store::IpAddress::Parse(address);
    if (!parsed)
        return "(not an address)";
    return Describe(parsed->IsV4() ? table.Lookup(parsed->V4()) : table.Lookup(parsed->V6()));
}

TEST(AsnTable, FindsTheRangeHoldingEachAddress) {
    AsnTable table;
    // The nine are the header line and the eight faulty ranges after it; the empty line is not
    // counted. 4294967296 is 2 to the 32nd, one more than 32 bits can hold.
    EXPECT_EQ(table.AddCsv(kCsv), 9u);
    table.Finish();
    EXPECT_EQ(table.RangeCount(), 8u);
    const std::pair<const char*, const char*> cases[] = {
        {"1.0.0.0", "13335 Cloudflare, Inc."},
        {"1.0.0.128", "13335 Cloudflare, Inc."},
        {"1.0.0.255", "13335 Cloudflare, Inc."},
        {"1.0.1.0", "(none)"}, // between two ranges
        {"1.0.3.255", "(none)"},
        {"1.0.4.0", "38803 Gtelecom Pty Ltd"},
        {"1.0.7.255", "38803 Gtelecom Pty Ltd"},
        {"0.255.255.255", "(none)"}, // before the first
        {"10.0.0.0", "64500 One Address"},
        {"10.0.0.1", "(none)"},
        {"10.0.0.5", "64501 Said \"Quoted\" <b>&</b>"},
        {"10.1.0.5", "(none)"},
        {"10.3.0.1", "(none)"},
        {"10.7.0.1", "(none)"},
        {"255.255.255.255", "64502 "}, // the last address, an AS without a name
        {"2001:200::1", "2500 WIDE Project"},
        {"2001:200:1b9:ffff:ffff:ffff:ffff:ffff", "2500 WIDE Project"},
        {"2001:200:1ba::", "24047 ISC"},
        {"2001:200:1bb::", "(none)"},
        {"2001:1ff:ffff:ffff:ffff:ffff:ffff:ffff", "(none)"},
        {"::ffff:1.0.0.1", "(none)"}, // an IPv6 address, whatever its last 32 bits say
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "64503 Top"},
        {"2001:db8::", "(none)"},
    };
    for (const auto& [address, expected] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(LookUp(table, address), expected);
    }
}

TEST(AsnTable, LinesInAnyOrderAndAnEmptyTable) {
    AsnTable table;
    // This range is added before the one that lies below it, so the look-ups hold only if the
    // order of arrival does not matter.
    EXPECT_EQ(table.AddCsv("10.0.0.2,10.0.0.9,2,Two\n"), 0u);
    // The last line has no newline and still counts.
    EXPECT_EQ(table.AddCsv("10.0.0.0,10.0.0.1,1,One\n10.0.1.0,10.0.1.0,3,Three"), 0u);
    table.Finish();
    EXPECT_EQ(LookUp(table, "10.0.0.1"), "1 One");
    EXPECT_EQ(LookUp(table, "10.0.0.9"), "2 Two");
    EXPECT_EQ(LookUp(table, "10.0.1.0"), "3 Three");

    AsnTable empty;
    empty.Finish();
    EXPECT_EQ(LookUp(empty, "10.0.0.1"), "(none)");
    EXPECT_EQ(LookUp(empty, "::1"), "(none)");
}

TEST(AsnTable, ArbitraryBytesDoNotUpsetIt) {
    std::string noise;
    for (int i = 0; i < 4096; ++i)
        noise += static_cast<char>((i * 7919) & 0xFF);
    AsnTable table;
    // The number of lines left out does not matter here, only that the call returns and adds no
    // range holding 10.0.0.1.
    table.AddCsv(noise);
    table.Finish();
    EXPECT_EQ(LookUp(table, "10.0.0.1"), "(none)");
}

TEST(AsnTable, FromFilesReadsEachAndSaysWhichCannotBeUsed) {
    const testsupport::TestFolder folder("pinpost-asn");
    const std::string v4 = folder.Path("asn-ipv4.csv");
    const std::string v6 = folder.Path("asn-ipv6.csv");
    // The unnamed stream is destroyed at the end of the statement, so the file is complete before
    // FromFiles opens it.
    std::ofstream(v4) << "1.0.0.0,1.0.0.255,13335,\"Cloudflare, Inc.\"\n";
    std::ofstream(v6) << "2001:200::,2001:200:ffff:ffff:ffff:ffff:ffff:ffff,2500,WIDE Project\n";
    const AsnTable table = AsnTable::FromFiles({v4, v6});
    EXPECT_EQ(LookUp(table, "1.0.0.1"), "13335 Cloudflare, Inc.");
    EXPECT_EQ(LookUp(table, "2001:200::1"), "2500 WIDE Project");

    const std::string missing = folder.Path("missing.csv");
    const std::string notCsv = folder.Path("city.mmdb");
    std::ofstream(notCsv) << "\xab\xcd\xefMaxMind.com\n\x01\x02";
    for (const std::string& path : {missing, notCsv}) {
        SCOPED_TRACE(path);
        try {
            // The first file is good, so one unusable file is enough to refuse the whole set, and
            // the message has to name that file.
            AsnTable::FromFiles({v4, path});
            ADD_FAILURE() << "no exception";
        } catch (const Exception& failure) {
            EXPECT_NE(failure.Message().find(path), std::string::npos) << failure.Message();
        }
    }
}

} // namespace
} // namespace pinpost::answers
