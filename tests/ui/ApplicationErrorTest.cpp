/*
 * Checks the application error report in two layers. The ApplicationErrorText tests compare the
 * exact string for a given class, module, location and message. The ShowApplicationError tests
 * hand over an exception pointer and examine the box that a BoxAnswerer recorded; there the code
 * location is matched only by its form.
 */
#include "ApplicationError.h"

#include "BoxAnswerer.h"
#include "ExchangeError.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using pinpost::ui::ApplicationErrorText;

TEST(ApplicationErrorTextTest, FollowsTheLastResortFormat) {
    EXPECT_EQ(
        ApplicationErrorText("ExchangeError", "pinpostapp", 0x0001A2B4, "Out of memory"),
        "Exception lookup::ExchangeError in module pinpostapp at 0001A2B4.\r\nOut of memory.\r\n");
}

// 0xDEADBEEF shows the upper case, zero the padding to eight digits.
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
    // The last character here is the line feed, so the full stop lands on a line of its own.
    EXPECT_EQ(ApplicationErrorText("E", "m", 1, "line\r\n"),
              "Exception E in module m at 00000001.\r\nline\r\n.\r\n");
    EXPECT_EQ(ApplicationErrorText("E", "m", 1, "Done."),
              "Exception E in module m at 00000001.\r\nDone.\r\n");
}

// With no last character to look at, only the message's line break follows, hence two in a row.
TEST(ApplicationErrorTextTest, EmptyMessageGetsNoFullStop) {
    EXPECT_EQ(ApplicationErrorText("E", "m", 1, ""),
              "Exception E in module m at 00000001.\r\n\r\n");
}

using pinpost::ui::test::BoxAnswerer;

// The pattern of the box text, "%s" parts given; the code location is any eight hex digits.
QRegularExpression BoxText(const QString& className, const QString& message) {
    // The code address can change from build to build, so only its form is matched. Escaping keeps
    // a dot in the message from matching any character.
    return QRegularExpression(QStringLiteral("^Exception ") +
                              QRegularExpression::escape(className) +
                              QStringLiteral(" in module application_tests at [0-9A-F]{8}\\.\r\n") +
                              QRegularExpression::escape(message) + QStringLiteral("\r\n$"));
}

TEST(ApplicationErrorBoxTest, StandsAloneWithTheErrorIconAndOk) {
    BoxAnswerer answerer;
    pinpost::ui::ShowApplicationError(
        std::make_exception_ptr(pinpost::lookup::ExchangeError("Connection refused")));
    // This check is fatal because front() on an empty list is undefined.
    ASSERT_EQ(answerer.Seen().size(), 1u);
    const auto& box = answerer.Seen().front();
    EXPECT_EQ(box.caption, QStringLiteral("Application Error"));
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.modality, Qt::ApplicationModal);
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(box.textFormat, Qt::PlainText);
    // The exception said "Connection refused" without a full stop; the box text adds it.
    EXPECT_TRUE(BoxText("ExchangeError", "Connection refused.").match(box.text).hasMatch())
        << box.text.toStdString();
}

TEST(ApplicationErrorBoxTest, NamesTheTypeOfAFailureThatIsNotOurs) {
    BoxAnswerer answerer;
    // No class name is passed in, so the expected one, std:: included, has to come from the
    // exception itself.
    pinpost::ui::ShowApplicationError(std::make_exception_ptr(std::runtime_error("no display")));
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_TRUE(
        BoxText("std::runtime_error", "no display.").match(answerer.Seen().front().text).hasMatch())
        << answerer.Seen().front().text.toStdString();
}

} // namespace
