// Page text made plain: character references decoded, what is no reference left as it is.

#include "HtmlEntities.h"

#include <gtest/gtest.h>

namespace pinpost::cli {
namespace {

// The input as the page holds it, and the UTF-8 text expected from it.
struct EntityCase {
    const char* name;
    std::string page;
    std::string text;
};

// Decoding is a single pass: "&amp;lt;" ends as "&lt;", not "<". Zero, surrogates and numbers
// above 0x10FFFF (1114112 is the first) become U+FFFD. A name counts only with its semicolon right
// after it, so "&copy &" stays and, in the last case, only the second "&amp;" is decoded.
const EntityCase kEntities[] = {
    {"MarkupEscapedByThePage", "A&B &lt;i&gt;x&lt;/i&gt;", "A&B <i>x</i>"},
    {"AmpersandOfAnEscapedEntity", "&amp;lt;", "&lt;"},
    {"QuotesAndApostrophe", "&quot;x&quot; &apos;y&#39;", "\"x\" 'y'"},
    {"Latin1Names", "Z&uuml;rich, S&atilde;o Paulo&nbsp;", "Zürich, São Paulo\u00a0"},
    {"DecimalAndHexadecimal", "&#233;&#xE9;&#X1F600;", "éé\U0001F600"},
    {"NoCharacterIsReplacement", "&#0;&#xD800;&#x110000;&#1114112;", "\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"UnknownNameStays", "&bogus; &copy &", "&bogus; &copy &"},
    {"DigitsThatAreNotDigitsStay", "&#12a; &#x; &#;", "&#12a; &#x; &#;"},
    {"ReferenceCutByTheEnd", "x&am", "x&am"},
    {"ReferenceFarFromItsSemicolonStays", "&amp is not; &amp;", "&amp is not; &"},
};

// Makes a failure name its case instead of dumping the struct's bytes.
void PrintTo(const EntityCase& c, std::ostream* out) {
    *out << c.name;
}

class Entities : public ::testing::TestWithParam<EntityCase> {};

TEST_P(Entities, DecodeToText) {
    EXPECT_EQ(DecodeHtmlEntities(GetParam().page), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Pages, Entities, ::testing::ValuesIn(kEntities),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pinpost::cli
