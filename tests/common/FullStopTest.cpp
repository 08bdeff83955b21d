/*
 * Checks when a message gets a full stop appended, which depends on its last byte alone: a byte
 * above "." (0x2E) gets one, and "." itself or a lower byte leaves the message as it is. Each case
 * pairs a message with its expected form, and one parameterized test compares them.
 */
#include "FullStop.h"

#include <gtest/gtest.h>

namespace {

struct FullStopCase {
    const char* name;
    std::string message;
    std::string shown;
};

void PrintTo(const FullStopCase& c, std::ostream* os) {
    *os << c.name;
}

class FullStopTest : public ::testing::TestWithParam<FullStopCase> {};

TEST_P(FullStopTest, AppendsOneFullStopAfterCharactersAboveIt) {
    EXPECT_EQ(pinpost::WithFullStop(GetParam().message), GetParam().shown);
}

// The edges lie on both sides of 0x2E: "-" is 0x2D and stays bare, "/" is 0x2F and gets a stop.
// The last byte of a multi-byte character is 0x80 or more, so it has to compare as unsigned; as a
// negative char it would fall below ".". CR LF and space are lower, so nothing follows them.
INSTANTIATE_TEST_SUITE_P(
    Endings, FullStopTest,
    ::testing::Values(
        FullStopCase{"EmptyStaysEmpty", "", ""},
        FullStopCase{"FullStopNeverDoubled", "Connection Closed Gracefully.",
                     "Connection Closed Gracefully."},
        FullStopCase{"ExclamationMark", "Failed!", "Failed!"},
        FullStopCase{"ClosingParenthesis", "Failed (twice)", "Failed (twice)"},
        FullStopCase{"CommaAndHyphenAreBelowIt", "a,-", "a,-"},
        FullStopCase{"QuestionMarkIsAboveIt", "Why?", "Why?."},
        FullStopCase{"ColonIsAboveIt", "Reason:", "Reason:."},
        FullStopCase{"SlashIsAboveIt", "http://host/", "http://host/."},
        FullStopCase{"Letter", "Connection refused", "Connection refused."},
        FullStopCase{"DigitOfAStatusLine", "HTTP/1.1 404", "HTTP/1.1 404."},
        FullStopCase{"CrLfAtTheEnd", "Socket Error # 10000\r\n", "Socket Error # 10000\r\n"},
        FullStopCase{"SpaceAtTheEnd", "Error ", "Error "},
        FullStopCase{"TwoByteCharacter", "Fehler \xC3\xA4", "Fehler \xC3\xA4."},
        FullStopCase{"FourByteCharacter", "ok \xF0\x9F\x98\x80", "ok \xF0\x9F\x98\x80."},
        FullStopCase{"SocketErrorWithTableText", "Socket Error # 10061\r\nConnection refused.",
                     "Socket Error # 10061\r\nConnection refused."},
        FullStopCase{"SocketErrorWithoutFullStop", "Socket Error # 10066\r\nDirectory not empty",
                     "Socket Error # 10066\r\nDirectory not empty."}),
    [](const ::testing::TestParamInfo<FullStopCase>& info) { return info.param.name; });

} // namespace
