/*
 * Checks how a response body in some charset becomes UTF-8. The table of bodies runs the whole
 * path: DecodeBody gets the raw bytes and the Content-Type value, and its result is compared byte
 * for byte. The later tests call smaller functions directly: CharsetParameter picks the name out
 * of the header value, CodePageForCharset turns a name into a code page number, and DecodeToUtf8
 * converts by that number. The tests share no state, so they can run in any order.
 */
#include "Charset.h"

#include "Utf8.h"

#include <gtest/gtest.h>

namespace pinpost::lookup {
namespace {

// U+FFFD takes three bytes in UTF-8, so the result is three times count bytes long. F4 90 80 80
// asks for four, since 90 cannot follow F4 and each byte then counts alone, while E6 9D is a good
// start cut short and asks for one.
std::string Replacements(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "\xEF\xBF\xBD";
    return text;
}

struct DecodeCase {
    const char* name;
    const char* contentType;
    // A std::string, not a char pointer like the names: the UTF-16 bodies hold zero bytes, at
    // which a pointer would end the text. They are built with an explicit length for the same
    // reason.
    std::string body;
    std::string text; // UTF-8
};

class CharsetTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(CharsetTest, DecodesByTheContentTypesCharset) {
    EXPECT_EQ(DecodeBody(GetParam().body, GetParam().contentType), GetParam().text);
}

// Some literals are split because a hex escape takes in every hex digit after it: \xBF followed
// directly by A would be read as \xBFA. In the utf-16le case FF FE is not skipped as a byte order
// mark but decoded as U+FEFF, hence EF BB BF before the A. The last argument makes the test names,
// which GoogleTest wants unique.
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
        // One ill-formed sequence costs its own bytes, not the page: each maximal subpart
        // becomes one U+FFFD (a five-byte form is five, F4 90 starts nothing above U+10FFFF).
        DecodeCase{"Utf8MaximalSubpartsBecomeReplacements", "text/html; charset=utf-8",
                   "a\xF8\x88\x80\x80\x80"
                   "b\xF4\x90\x80\x80"
                   "c\xE6\x9D"
                   "d\xED\xA0\x80"
                   "e",
                   "a" + Replacements(5) + "b" + Replacements(4) + "c" + Replacements(1) + "d" +
                       Replacements(3) + "e"},
        DecodeCase{"Iso8859_9RegisteredAlias", "text/html; charset=iso-ir-148", "\xDD\xFD",
                   "\xC4\xB0\xC4\xB1"},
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
    // True ISO-8859-15 has the euro sign at A4. Read as Latin-1, that byte stays U+00A4, which the
    // Iso8859_15IsLatin1 body expects as C2 A4.
    EXPECT_EQ(CodePageForCharset("ISO-8859-15"), codepage::kLatin1);
    // An unknown name yields Latin-1 instead of an error, so a caller gets a usable code page for
    // it.
    EXPECT_EQ(CodePageForCharset("no-such-set"), codepage::kLatin1);
}

TEST(CharsetTableTest, AcceptsEveryAliasTheRegistryLists) {
    struct Case {
        const char* name;
        int codePage;
    };
    const Case cases[] = {
        {"csUTF8", codepage::kUtf8},
        {"csUTF16LE", codepage::kUtf16Le},
        {"csUTF16", codepage::kUtf16Le},
        {"ISO646-US", codepage::kWindows1252},
        {"csWindows1252", codepage::kWindows1252},
        {"ISO_8859-1:1987", codepage::kLatin1},
        {"csISO885915", codepage::kLatin1},
        {"iso-ir-101", 28592},
        {"ISO_8859-3:1988", 28593},
        {"l4", 28594},
        {"iso-ir-144", 28595},
        {"ASMO-708", 28596},
        {"ELOT_928", 28597},
        {"csISOLatinHebrew", 28598},
        {"ISO_8859-9:1989", 1254},
        {"iso-ir-148", 1254},
        {"csISO885913", 28603},
        {"cswindows1251", 1251},
        {"csKOI8R", 20866},
        {"csPC850Multilingual", 850},
        {"csMacintosh", 10000},
        {"csWindows31J", 932},
        {"csEUCPkdFmtJapanese", 51932},
        {"windows-936", 936},
        {"csGB18030", 54936},
        {"KS_C_5601-1989", 949},
    };
    for (const Case& c : cases) {
        // Adds the alias to the failure message; without it a mismatch in the loop would show only
        // two numbers.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodePageForCharset(c.name), c.codePage);
    }
}

TEST(CharsetTableTest, EveryNameDecodesToWellFormedUtf8) {
    // Every byte value, every ill-formed UTF-8 start, lone and reversed UTF-16 surrogates, and
    // cut-off multi-byte sequences.
    std::string body;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int byte = 0; byte < 256; ++byte)
        body += static_cast<char>(byte);
    // The array holds zero bytes, so its length comes from sizeof, less one for the closing zero:
    // 15 bytes. Appending it as a plain C string would stop after the ninth.
    const char oddities[] = "\xF8\x88\x80\x80\x80\xF4\x90\x80\x80\x00\xD8\x41\x00\x00\xDC";
    body.append(oddities, sizeof oddities - 1);
    // These four bytes bring the body to 256 + 15 + 4 = 275, an odd number, so a UTF-16 decoder
    // also meets half a unit at the end.
    body += "\x1B$B\x93";
    for (const std::string_view name : KnownCharsetNames()) {
        SCOPED_TRACE(std::string(name));
        EXPECT_TRUE(IsValidUtf8(DecodeToUtf8(body, CodePageForCharset(name))));
    }
}

// Spaces around the equals sign and before the semicolon are not part of the value. The parameter
// name has to match in full, so "charsets" does not count, and a missing parameter gives an empty
// string.
TEST(CharsetTableTest, FindsTheParameterAmongOthers) {
    EXPECT_EQ(CharsetParameter("text/html; q=1; charset = koi8-r ; x=y"), "koi8-r");
    EXPECT_EQ(CharsetParameter("text/html"), "");
    EXPECT_EQ(CharsetParameter("text/html; charsets=utf-8"), "");
}

} // namespace
} // namespace pinpost::lookup
