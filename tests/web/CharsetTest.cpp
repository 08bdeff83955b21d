#include "Charset.h"

#include <gtest/gtest.h>

namespace pinpost {
namespace {

struct DecodeCase {
    const char* name;
    const char* contentType;
    std::string body;
    std::string text; // UTF-8
};

class CharsetTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(CharsetTest, DecodesByTheContentTypesCharset) {
    EXPECT_EQ(DecodeBody(GetParam().body, GetParam().contentType), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, CharsetTest,
    ::testing::Values(
        DecodeCase{"Utf8", "text/html; charset=UTF-8", "caf\xC3\xA9 \xE4\xBE\x8B",
                   "caf\xC3\xA9 \xE4\xBE\x8B"},
        DecodeCase{"NoCharsetIsLatin1", "text/html", "caf\xE9", "caf\xC3\xA9"},
        DecodeCase{"NoContentTypeIsLatin1", "", "\xFF", "\xC3\xBF"},
        DecodeCase{"UnknownCharsetIsLatin1", "text/html; charset=x-klingon", "\xE9", "\xC3\xA9"},
        // ASCII pages routinely hold windows-1252 letters.
        DecodeCase{"UsAsciiIsWindows1252", "text/html; charset=US-ASCII", "\xE9\x80",
                   "\xC3\xA9\xE2\x82\xAC"},
        DecodeCase{"AsciiAlias", "text/html; charset=ascii", "\x93q\x94",
                   "\xE2\x80\x9Cq\xE2\x80\x9D"},
        DecodeCase{"NamesIgnoreCaseAndQuotes", "text/html; CHARSET=\"utf-8\"", "\xC3\xA9",
                   "\xC3\xA9"},
        DecodeCase{"Latin5IsWindows1254", "text/html; charset=latin5", "\xFD\x80",
                   "\xC4\xB1\xE2\x82\xAC"},
        DecodeCase{"Iso8859_15IsLatin1", "text/html; charset=ISO-8859-15", "\xA4", "\xC2\xA4"},
        DecodeCase{"Utf16IsLittleEndian", "text/plain; charset=UTF-16", std::string("h\0\xE9\0", 4),
                   "h\xC3\xA9"},
        DecodeCase{"Utf16LeWithoutBomLooking", "text/plain; charset=utf-16le",
                   std::string("\xFF\xFE\x41\0", 4),
                   "\xEF\xBB\xBF"
                   "A"},
        // Nothing is dropped: windows-1252's holes become the code point of the same value.
        DecodeCase{"Windows1252Holes", "text/html; charset=windows-1252", "\x81\x8D\x8F\x90\x9D",
                   "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        // A page that lies about UTF-8 still arrives, with replacement characters.
        DecodeCase{"InvalidUtf8GetsReplacement", "text/html; charset=utf-8",
                   "a\xFF"
                   "b\xC3",
                   "a\xEF\xBF\xBD"
                   "b\xEF\xBF\xBD"},
        DecodeCase{"OddUtf16Tail", "text/plain; charset=UTF-16", std::string("A\0B", 3),
                   "A\xEF\xBF\xBD"},
        DecodeCase{"ShiftJis", "text/html; charset=Shift_JIS", "\x93\xFA\x96\x7B",
                   "\xE6\x97\xA5\xE6\x9C\xAC"},
        DecodeCase{"BomIsNotLookedAt", "text/html",
                   "\xEF\xBB\xBF"
                   "a",
                   "\xC3\xAF\xC2\xBB\xC2\xBF"
                   "a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CharsetTableTest, MapsTheTellingNames) {
    EXPECT_EQ(CodePageForCharset("UTF-8"), codepage::kUtf8);
    EXPECT_EQ(CodePageForCharset("latin1"), codepage::kLatin1);
    EXPECT_EQ(CodePageForCharset("US-ASCII"), codepage::kWindows1252);
    EXPECT_EQ(CodePageForCharset("ISO-8859-9"), 1254);
    EXPECT_EQ(CodePageForCharset("UTF-16LE"), codepage::kUtf16Le);
    EXPECT_EQ(CodePageForCharset("ISO-8859-15"), codepage::kLatin1);
    EXPECT_EQ(CodePageForCharset("no-such-set"), codepage::kLatin1);
}

TEST(CharsetTableTest, FindsTheParameterAmongOthers) {
    EXPECT_EQ(CharsetParameter("text/html; q=1; charset = koi8-r ; x=y"), "koi8-r");
    EXPECT_EQ(CharsetParameter("text/html"), "");
    EXPECT_EQ(CharsetParameter("text/html; charsets=utf-8"), "");
}

} // namespace
} // namespace pinpost
