/*
 * Checks how two functions make text fit for an HTML page. EscapeHtmlText runs over a table of
 * named cases, each an input with its exact output, while CellText is checked on two inputs. Bytes
 * that form no valid UTF-8 must come out as U+FFFD, in these cases one for each byte refused.
 */
#include "HtmlText.h"

#include <gtest/gtest.h>

namespace pinpost::answers {
namespace {

struct EscapeCase {
    const char* name;
    std::string in;
    std::string out;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EscapeCase& c, std::ostream* out) {
    *out << c.name;
}

class EscapeHtmlTextTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeHtmlTextTest, Table) {
    EXPECT_EQ(EscapeHtmlText(GetParam().in), GetParam().out);
}

TEST(CellTextTest, KeepsAmpersandAndQuoteButNotTags) {
    EXPECT_EQ(CellText(R"(A&B "C" <b>x</b>)"), R"(A&B "C" &lt;b&gt;x&lt;/b&gt;)");
    // CR and LF turn into one space each, hence two spaces; the lone 0x80 becomes the three bytes
    // EF BF BD.
    EXPECT_EQ(CellText("a\r\nb\x80"), "a  b\xEF\xBF\xBD");
}

// NulAndDelete gives the length 4, since a string built from the bare literal would end at the NUL
// after "a". The lambda turns each row's name into the test's suffix, so names must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, EscapeHtmlTextTest,
    ::testing::Values(EscapeCase{"Plain", "Mountain View", "Mountain View"},
                      EscapeCase{"MarkupCharacters", R"(a&b<c>d"e)", "a&amp;b&lt;c&gt;d&quot;e"},
                      EscapeCase{"ApostropheKept", "Val-d'Or", "Val-d'Or"},
                      EscapeCase{"LineBreaksCannotSplitALine", "a\r\nb\tc", "a  b c"},
                      EscapeCase{"NulAndDelete", std::string("a\0b\x7f", 4), "a b "},
                      EscapeCase{"TwoThreeFourByteUtf8Kept", "Zürich 東京 \xF0\x9F\x8C\x8D",
                                 "Zürich 東京 \xF0\x9F\x8C\x8D"},
                      EscapeCase{"StrayContinuationByte", "a\x80z", "a\xEF\xBF\xBDz"},
                      EscapeCase{"Latin1ByteStopsAtIt", "Z\xFCrich", "Z\xEF\xBF\xBDrich"},
                      EscapeCase{"OverlongSlash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                      EscapeCase{"Surrogate", "\xED\xA0\x80",
                                 "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                      EscapeCase{"AboveUnicode", "\xF4\x90\x80\x80",
                                 "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                      EscapeCase{"TruncatedAtEnd", "ab\xE6\x9D", "ab\xEF\xBF\xBD\xEF\xBF\xBD"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pinpost::answers
