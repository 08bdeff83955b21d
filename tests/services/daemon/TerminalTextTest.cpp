/*
 * Checks the text helpers for terminal output against fixed expected strings: digit grouping, the
 * masking and cutting of printed lines, and times as minutes and seconds.
 */
#include "TerminalText.h"

#include <gtest/gtest.h>

namespace pinpost::daemon {
namespace {

TEST(TerminalText, GroupedPutsACommaBetweenEachThreeDigits) {
    const struct {
        std::uint64_t number;
        const char* shown;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {123456, "123,456"},
        {1234567, "1,234,567"},
        {18446744073709551615u, "18,446,744,073,709,551,615"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shown, Grouped(c.number)) << c.number;
}

TEST(TerminalText, PrintableHidesControlBytesAndCutsLongLines) {
    // The escape byte 0x1b and the byte 0xc3 each become one question mark; the printable "[2J"
    // between them stays.
    EXPECT_EQ("a?[2Jb?", Printable("a\x1b[2Jb\xc3"));
    const std::string longLine(100, 'x');
    EXPECT_EQ(std::string(80, 'x') + "...", Printable(longLine));
}

TEST(TerminalText, MinutesRoundsToTheSecond) {
    EXPECT_EQ("0:00", Minutes(0.4));
    EXPECT_EQ("1:05", Minutes(64.6));
    // Minutes run past 59 without an hours field: 3661 = 61 * 60 + 1.
    EXPECT_EQ("61:01", Minutes(3661));
}

} // namespace
} // namespace pinpost::daemon
