#include <ApplicationError.h>
#include <gtest/gtest.h>

namespace {

using pinpost::ui::ApplicationErrorText;

TEST(ApplicationErrorTextTest, FollowsTheLastResortFormat) {
    EXPECT_EQ(ApplicationErrorText("ExchangeError", "pinpostapp", 0x0001A2B4, "Out of memory"),
              "Exception ExchangeError in module pinpostapp at 0001A2B4.\r\nOut of memory.\r\n");
}

TEST(ApplicationErrorTextTest, LocationIsEightUpperCaseHexDigits) {
    EXPECT_EQ(ApplicationErrorText("E", "m", 0xDEADBEEF, "x."),
              "Exception E in module m at DEADBEEF.\r\nx.\r\n");
    EXPECT_EQ(ApplicationErrorText("E", "m", 0, "x."),
              "Exception E in module m at 00000000.\r\nx.\r\n");
}

// Unlike the failure box, every last character but "." earns the full stop here.
TEST(ApplicationErrorTextTest, FullStopAfterAnyLastCharacterButAFullStop) {
    EXPECT_EQ(ApplicationErrorText("E", "m", 1, "Failed!"),
              "Exception E in module m at 00000001.\r\nFailed!.\r\n");
    EXPECT_EQ(ApplicationErrorText("E", "m", 1, "line\r\n"),
              "Exception E in module m at 00000001.\r\nline\r\n.\r\n");
    EXPECT_EQ(ApplicationErrorText("E", "m", 1, "Done."),
              "Exception E in module m at 00000001.\r\nDone.\r\n");
}

TEST(ApplicationErrorTextTest, EmptyMessageGetsNoFullStop) {
    EXPECT_EQ(ApplicationErrorText("E", "m", 1, ""),
              "Exception E in module m at 00000001.\r\n\r\n");
}

} // namespace
