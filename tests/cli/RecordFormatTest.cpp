// How a record is written, as pure functions: each format for a record that succeeded, one the
// page left without values, and failures, with the values a terminal or a spreadsheet must not
// take as commands (control characters, formulas) and the quoting CSV needs.

#include "RecordFormat.h"

#include "OutputText.h"

#include <gtest/gtest.h>

namespace pinpost::cli {
namespace {

// A successful lookup with one gap: the null state reads "Not Found" in text, null in JSON and an
// empty cell in CSV. Two hosts are listed and five more only counted, so the text block ends with
// "(and 5 more not listed)" while JSON and CSV carry the 5 in hosts_more.
LookupRecord Located() {
    LookupRecord record;
    record.target = "zurich.test";
    record.address = "203.0.113.9";
    record.city = "Zürich";
    record.country = "Switzerland";
    record.state = std::nullopt;
    record.located = true;
    record.hosts = {"a.test", "b.test"};
    record.hostsMore = 5;
    record.countryCode = "CH";
    record.latitude = 47.3769;
    // Negative on purpose: the CSV cell starts with "-" and so becomes '-8.5, while text and JSON
    // keep -8.5.
    record.longitude = -8.5;
    record.asn = 559;
    // The comma forces quotes around this CSV cell.
    record.asOrg = "SWITCH, Swiss";
    return record;
}

// Only the target and the failure are set. The text block then stops after its error line, while
// JSON and CSV keep all their columns: null or empty, with hosts_more as 0.
LookupRecord Refused() {
    LookupRecord record;
    record.target = "example.test";
    // The four values come out as error_stage, error_kind, error and window_error. Text shows just
    // the third.
    record.failure = LookupFailure{"name-to-address", "refused",
                                   "name-to-address service http://127.0.0.1:1: connection refused",
                                   "Socket Error # 10061 Connection refused."};
    return record;
}

// Values holding what a terminal or a spreadsheet would act on.
LookupRecord Hostile() {
    LookupRecord record;
    record.target = "=cmd|' /C calc'!A0";
    record.address = "198.51.100.7";
    record.city = "Oslo\x1b[2J\r\nFake: line";
    record.country = "-2+3";
    record.state = "@SUM(A1)";
    record.located = true;
    record.hosts = {"+x.test", "a,\"b\"\t.test", std::string("c\x7f\xc2\x85.test")};
    return record;
}

// The expected strings are compared whole, line ends included: a blank line closes a text block,
// "\n" a JSON line and "\r\n" a CSV row.
struct FormatCase {
    const char* name;
    LookupRecord (*record)();
    std::string text;
    std::string json;
    std::string csv;
};

// The Hostile JSON needs the raw string delimiter j where "@SUM(A1)" is followed by a quote, since
// )" would end a plain raw string. Its DEL and U+0085 bytes sit in an ordinary literal because raw
// strings do not read \x escapes.
const FormatCase kFormats[] = {
    {"Located", Located,
     "target:  zurich.test\n"
     "address: 203.0.113.9\n"
     "city:    Zürich\n"
     "country: Switzerland (CH)\n"
     "state:   Not Found\n"
     "lat/lon: 47.3769 -8.5\n"
     "as:      AS559 SWITCH, Swiss\n"
     "hosts:   a.test\n"
     "         b.test\n"
     "         (and 5 more not listed)\n"
     "\n",
     R"({"target":"zurich.test","address":"203.0.113.9","city":"Zürich","country":"Switzerland",)"
     R"("state":null,"hosts":["a.test","b.test"],"hosts_more":5,"error":null,"error_kind":null,)"
     R"("error_stage":null,"window_error":null,"country_code":"CH","latitude":47.3769,)"
     R"("longitude":-8.5,"asn":559,"as_org":"SWITCH, Swiss"})"
     "\n",
     "zurich.test,203.0.113.9,Zürich,Switzerland,,a.test b.test,5,,,,,CH,47.3769,'-8.5,559,"
     "\"SWITCH, Swiss\"\r\n"},
    {"Refused", Refused,
     "target:  example.test\n"
     "error:   name-to-address service http://127.0.0.1:1: connection refused\n"
     "\n",
     R"({"target":"example.test","address":null,"city":null,"country":null,"state":null,)"
     R"("hosts":[],"hosts_more":0,"error":"name-to-address service http://127.0.0.1:1: )"
     R"(connection refused","error_kind":"refused","error_stage":"name-to-address",)"
     R"("window_error":"Socket Error # 10061 Connection refused.","country_code":null,"latitude":null,"longitude":null,"asn":null,"as_org":null})"
     "\n",
     "example.test,,,,,,0,name-to-address service http://127.0.0.1:1: connection refused,"
     "refused,name-to-address,Socket Error # 10061 Connection refused.,,,,,\r\n"},
    // Text and CSV write control characters as "?"; CSV cells that a spreadsheet would run get a
    // leading "'", and quoting for commas and quotes. JSON escapes and keeps the values.
    {"Hostile", Hostile,
     "target:  =cmd|' /C calc'!A0\n"
     "address: 198.51.100.7\n"
     "city:    Oslo?[2J??Fake: line\n"
     "country: -2+3\n"
     "state:   @SUM(A1)\n"
     "hosts:   +x.test\n"
     "         a,\"b\"?.test\n"
     "         c??.test\n"
     "\n",
     R"({"target":"=cmd|' /C calc'!A0","address":"198.51.100.7",)"
     R"j("city":"Oslo\u001b[2J\r\nFake: line","country":"-2+3","state":"@SUM(A1)",)j"
     R"("hosts":["+x.test","a,\"b\"\t.test","c)"
     "\x7f\xc2\x85"
     R"(.test"],"hosts_more":0,"error":null,"error_kind":null,"error_stage":null,)"
     R"("window_error":null,"country_code":null,"latitude":null,"longitude":null,"asn":null,"as_org":null})"
     "\n",
     "'=cmd|' /C calc'!A0,198.51.100.7,Oslo?[2J??Fake: line,'-2+3,'@SUM(A1),"
     "\"'+x.test a,\"\"b\"\"?.test c??.test\",0,,,,,,,,,\r\n"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase.
void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.name;
}

class RecordFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(RecordFormats, Text) {
    EXPECT_EQ(TextBlock(GetParam().record()), GetParam().text);
}

TEST_P(RecordFormats, Json) {
    EXPECT_EQ(JsonLine(GetParam().record()), GetParam().json);
}

TEST_P(RecordFormats, Csv) {
    EXPECT_EQ(CsvRow(GetParam().record()), GetParam().csv);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Records, RecordFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// A CSV row has no names of its own, so a field added or moved must change here, in the JSON keys
// and in the rows alike.
TEST(RecordFormat, CsvHeaderNamesEveryFieldInJsonOrder) {
    EXPECT_EQ(CsvHeader(),
              "target,address,city,country,state,hosts,hosts_more,error,error_kind,"
              "error_stage,window_error,country_code,latitude,longitude,asn,as_org\r\n");
}

// Fields come in the order asked for. Hosts are joined by commas here, not by spaces as in CSV,
// and a null state leaves two tabs in a row.
TEST(RecordFormat, FieldLineIsTabSeparatedWithNullAsNothing) {
    EXPECT_EQ(FieldLine(Located(), {"address", "state", "hosts", "hosts_more", "latitude", "asn"}),
              "203.0.113.9\t\ta.test,b.test\t5\t47.3769\t559\n");
    // A null in the last place still leaves its tab before the line end.
    EXPECT_EQ(FieldLine(Refused(), {"target", "error_kind", "address"}),
              "example.test\trefused\t\n");
    // A tab inside a value cannot shift the columns.
    EXPECT_EQ(FieldLine(Hostile(), {"hosts", "city"}),
              "+x.test,a,\"b\"?.test,c??.test\tOslo?[2J??Fake: line\n");
}

// CR LF counts as one break, and a lone CR or LF as one each. Breaks in a row are not merged:
// "c\r\n\r\nd" gives two spaces.
TEST(OutputText, LineBreaksOfAMessageBecomeOneSpace) {
    EXPECT_EQ(OnOneLine("Socket Error # 11004\r\n"), "Socket Error # 11004 ");
    EXPECT_EQ(OnOneLine("a\rb\nc\r\n\r\nd"), "a b c  d");
}

} // namespace
} // namespace pinpost::cli
