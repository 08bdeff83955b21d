#include "Utf8.h"

#include <gtest/gtest.h>

namespace pinpost {
namespace {

// U+FFFD in UTF-8, as the cases below write it.
#define U_FFFD "\xEF\xBF\xBD"

// One byte string and what it becomes as well-formed UTF-8: each well-formed sequence kept, each
// maximal subpart of an ill-formed one (the longest start that could still have become a
// well-formed sequence, or else a single byte) one U+FFFD.
struct Utf8Case {
    const char* name;
    std::string bytes;
    std::string wellFormed;
};

void PrintTo(const Utf8Case& c, std::ostream* out) {
    *out << c.name;
}

const Utf8Case kCases[] = {
    // Well-formed: the first and last sequence of each length and of each second-byte range.
    {"Ascii", "a\x7F", "a\x7F"},
    {"TwoBytesLowest", "\xC2\x80", "\xC2\x80"},
    {"TwoBytesHighest", "\xDF\xBF", "\xDF\xBF"},
    {"ThreeBytesLowest", "\xE0\xA0\x80", "\xE0\xA0\x80"},
    {"ThreeBytesBelowSurrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
    {"ThreeBytesAboveSurrogates", "\xEE\x80\x80", "\xEE\x80\x80"},
    {"ThreeBytesHighest", "\xEF\xBF\xBF", "\xEF\xBF\xBF"},
    {"FourBytesLowest", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},
    {"FourBytesMiddle", "\xF1\x80\x80\x80", "\xF1\x80\x80\x80"},
    {"FourBytesHighest", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"ReplacementCharacterItself", U_FFFD, U_FFFD},
    // Bytes that never start a sequence: one U+FFFD each.
    {"LoneContinuation", "\x80", U_FFFD},
    {"ContinuationRun", "\x80\xBF\x80", U_FFFD U_FFFD U_FFFD},
    {"OverlongLeadC0", "\xC0\xAF", U_FFFD U_FFFD},
    {"OverlongLeadC1", "\xC1\xBF", U_FFFD U_FFFD},
    {"LeadAboveF4", "\xF5\x80\x80\x80", U_FFFD U_FFFD U_FFFD U_FFFD},
    {"ByteFE", "\xFE", U_FFFD},
    {"ByteFF", "\xFF", U_FFFD},
    // A lead whose second byte is out of its range: the lead alone is the maximal subpart.
    {"OverlongThreeBytes", "\xE0\x80\x80", U_FFFD U_FFFD U_FFFD},
    {"OverlongThreeBytesAtTheEdge", "\xE0\x9F\xBF", U_FFFD U_FFFD U_FFFD},
    {"OverlongFourBytes", "\xF0\x80\x80\x80", U_FFFD U_FFFD U_FFFD U_FFFD},
    {"OverlongFourBytesAtTheEdge", "\xF0\x8F\xBF\xBF", U_FFFD U_FFFD U_FFFD U_FFFD},
    {"SurrogateLow", "\xED\xA0\x80", U_FFFD U_FFFD U_FFFD},
    {"SurrogateHigh", "\xED\xBF\xBF", U_FFFD U_FFFD U_FFFD},
    {"AboveU10FFFF", "\xF4\x90\x80\x80", U_FFFD U_FFFD U_FFFD U_FFFD},
    // Truncated sequences: all the bytes read so far are one maximal subpart.
    {"TwoBytesCutAtTheEnd", "\xC2", U_FFFD},
    {"ThreeBytesCutAfterOne", "\xE1", U_FFFD},
    {"ThreeBytesCutAfterTwo", "\xE1\x80", U_FFFD},
    {"FourBytesCutAfterTwo", "\xF0\x90", U_FFFD},
    {"FourBytesCutAfterThree", "\xF4\x8F\xBF", U_FFFD},
    {"SurrogateRuleStillAppliesWhenCut", "\xED\xA0", U_FFFD U_FFFD},
    // Truncated, then the next character: it is kept whole.
    {"TwoBytesCutByAscii", "\xC2\x41", U_FFFD "A"},
    {"ThreeBytesCutByAscii", "\xE1\x80\x41", U_FFFD "A"},
    {"FourBytesCutByAscii", "\xF1\x80\x80\x41", U_FFFD "A"},
    {"CutByALead", "\xC2\xC2\x80", U_FFFD "\xC2\x80"},
    {"CutByAThreeByteSequence", "\xE1\x80\xE2\x82\xAC", U_FFFD "\xE2\x82\xAC"},
    {"CutByAFourByteSequence", "\xF1\x80\x80\xF0\x9F\x98\x80", U_FFFD "\xF0\x9F\x98\x80"},
    // The example of the Unicode standard's chapter 3 (U+FFFD substitution of maximal subparts).
    {"StandardsExample", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     "a" U_FFFD U_FFFD U_FFFD "b" U_FFFD "c" U_FFFD U_FFFD "d"},
};

class Utf8Table : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Table, EachMaximalSubpartBecomesOneReplacementCharacter) {
    EXPECT_EQ(ToWellFormedUtf8(GetParam().bytes), GetParam().wellFormed);
}

// The function takes its bytes whole, so there is no feeding them piece by piece. What can hide
// a fault is where the case sits: ASCII runs are skipped eight bytes at a time, so each case is
// also placed after every length of ASCII run up to two words, and followed by one.
TEST_P(Utf8Table, WhereverItSitsAmongAsciiRuns) {
    for (std::size_t before = 1; before <= 17; ++before) {
        SCOPED_TRACE(before);
        const std::string ascii(before, 'x');
        EXPECT_EQ(ToWellFormedUtf8(ascii + GetParam().bytes + ascii),
                  ascii + GetParam().wellFormed + ascii);
    }
}

TEST_P(Utf8Table, IsValidExactlyWhenNothingIsReplaced) {
    const bool kept = GetParam().bytes == GetParam().wellFormed;
    EXPECT_EQ(IsValidUtf8(GetParam().bytes), kept);
    EXPECT_EQ(IsValidUtf8("0123456789" + GetParam().bytes), kept);
    // Its first character is a sequence, or (when the first byte is not ASCII) no sequence.
    const bool startsOutsideAscii = static_cast<unsigned char>(GetParam().bytes[0]) >= 0x80;
    const std::size_t length = Utf8SequenceLength(GetParam().bytes);
    EXPECT_TRUE(kept ? length > 0 : !startsOutsideAscii || length == 0) << "length " << length;
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Table, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8SequenceLength, IsTheLengthOfTheFirstCharacterOnly) {
    EXPECT_EQ(Utf8SequenceLength(""), 0u);
    EXPECT_EQ(Utf8SequenceLength("ab"), 1u);
    EXPECT_EQ(Utf8SequenceLength("\xC3\xA4z"), 2u);
    EXPECT_EQ(Utf8SequenceLength("\xE2\x82\xAC\xE2\x82\xAC"), 3u);
    EXPECT_EQ(Utf8SequenceLength("\xF0\x9F\x98\x80!"), 4u);
    EXPECT_EQ(Utf8SequenceLength(std::string_view("\0x", 2)), 1u);
}

TEST(Utf8, EmptyAndNulBytesAreWellFormed) {
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_EQ(ToWellFormedUtf8(""), "");
    const std::string nul("a\0b", 3);
    EXPECT_TRUE(IsValidUtf8(nul));
    EXPECT_EQ(ToWellFormedUtf8(nul), nul);
}

TEST(AsciiPrefixLength, StopsAtTheFirstByteAboveAsciiInAnyPlaceOfAWord) {
    for (std::size_t at = 0; at < 20; ++at) {
        SCOPED_TRACE(at);
        std::string text(24, 'a');
        text[at] = '\x80';
        EXPECT_EQ(AsciiPrefixLength(text), at);
    }
    EXPECT_EQ(AsciiPrefixLength(std::string(19, 'a')), 19u);
    EXPECT_EQ(AsciiPrefixLength(""), 0u);
}

TEST(AppendUtf8, WritesEachLengthUpToItsLastCodePoint) {
    const std::pair<char32_t, std::string> cases[] = {
        {0x00, std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFD, U_FFFD},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [codePoint, utf8] : cases) {
        SCOPED_TRACE(static_cast<unsigned>(codePoint));
        std::string out = "<";
        AppendUtf8(out, codePoint);
        EXPECT_EQ(out, "<" + utf8);
    }
}

TEST(Latin1ToUtf8, EveryByteIsTheCodePointOfItsValue) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all += static_cast<char>(byte);
    const std::string utf8 = Latin1ToUtf8(all);
    EXPECT_TRUE(IsValidUtf8(utf8));
    std::string expected;
    for (char32_t codePoint = 0; codePoint < 256; ++codePoint)
        AppendUtf8(expected, codePoint);
    EXPECT_EQ(utf8, expected);
    EXPECT_EQ(Latin1ToUtf8("Z\xFCrich"), "Z\xC3\xBCrich");
}

#undef U_FFFD

} // namespace
} // namespace pinpost
