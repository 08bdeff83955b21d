/*
 * Feeds exchange errors to the application's ShowException and examines the message box that
 * results, from its text and owner to its clipboard copy, modality and focus. The answerer has to
 * exist before the call, because the call returns only once the box is closed and the answerer is
 * what closes it. What holds only while the box is up is captured in the answerer's callback; the
 * recorded boxes are read afterwards. Tests that expect an owner first wait for their window to
 * become active, since the active window is the one the box takes as its owner.
 */
#include "BoxAnswerer.h"
#include "ExchangeError.h"
#include "SkinManager.h"
#include "TApplication.h"
#include "TForm1.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using pinpost::ui::TApplication;
using pinpost::ui::TForm1;
using pinpost::ui::test::BoxAnswerer;

// A small window standing in for the main one: a text field and a button.
struct Window {
    QWidget widget;
    // Both controls are children of the widget, which deletes them; the widget is declared first
    // so that it exists when they are built.
    QLineEdit* field = new QLineEdit(&widget);
    QPushButton* button = new QPushButton(QStringLiteral("Search"), &widget);

    Window() {
        auto* layout = new QVBoxLayout(&widget);
        layout->addWidget(field);
        layout->addWidget(button);
        widget.show();
    }
    // Showing a window only asks for activation, which arrives through the event loop, so a test
    // waits here before it relies on the window being active.
    bool Active() { return QTest::qWaitForWindowActive(&widget, 5000); }
};

TEST(FailureBoxTest, ShowsCaptionTitleTextOneOkAndTheErrorIcon) {
    Window window;
    ASSERT_TRUE(window.Active());
    BoxAnswerer answerer;
    TApplication::Instance()->ShowException(pinpost::lookup::ExchangeError("Connection refused"));
    ASSERT_EQ(answerer.Seen().size(), 1u);
    const auto& box = answerer.Seen().front();
    EXPECT_EQ(box.caption, TApplication::Instance()->Title());
    // The message comes without a full stop and the box adds one.
    EXPECT_EQ(box.text, QStringLiteral("Connection refused."));
    EXPECT_EQ(box.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.modality, Qt::ApplicationModal);
    EXPECT_EQ(box.owner, &window.widget);
}

// The box as it is drawn over the main window, skinned with the shipped "matrix" skin or in
// its plain look.
QImage BoxOverTheMainWindow(bool skinned) {
    // An empty folder holds no "matrix" skin, so activating it has no effect and the form stays
    // plain. Both variants thus run the same calls and differ only in the folder.
    QTemporaryDir noSkin;
    TForm1 form;
    form.sSkinManager1->SetSkinDirectory(skinned ? QStringLiteral(PINPOST_SOURCE_DIR "/skins")
                                                 : noSkin.path());
    form.sSkinManager1->SetSkinName(QStringLiteral("matrix"));
    form.sSkinManager1->SetActive(true);
    EXPECT_EQ(form.sSkinManager1->Active(), skinned);
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form, 5000));
    QImage picture;
    BoxAnswerer answerer([&](QMessageBox& box) {
        // Waits for activation so that both pictures show the box in the same state, as an active
        // window.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &box; }, 5000));
        // The picture has to be taken in the callback, because the box is gone once ShowException
        // returns.
        picture = box.grab().toImage();
    });
    TApplication::Instance()->ShowException(pinpost::lookup::ExchangeError("Connection refused"));
    EXPECT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen().front().owner, &form);
    return picture;
}

// The skin is the main window's business: the box it owns keeps the desktop's look, every pixel
// of it, although Qt hands a window's style sheet down to the dialogs it owns.
TEST(FailureBoxTest, OverTheSkinnedWindowTheBoxKeepsTheDesktopLook) {
    const QImage plain = BoxOverTheMainWindow(false);
    const QImage skinned = BoxOverTheMainWindow(true);
    ASSERT_FALSE(plain.isNull());
    // Equal sizes are required before the loop, which reads both images at the plain one's
    // coordinates.
    ASSERT_EQ(skinned.width(), plain.width());
    ASSERT_EQ(skinned.height(), plain.height());
    int differing = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            differing += skinned.pixel(x, y) != plain.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

// An empty message stays empty: no lone full stop is added, whereas "x" would become "x.".
TEST(FailureBoxTest, EmptyMessageShowsAnEmptyText) {
    BoxAnswerer answerer;
    TApplication::Instance()->ShowException(pinpost::lookup::ExchangeError(""));
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen().front().text, QString());
    EXPECT_EQ(answerer.Seen().front().caption, TApplication::Instance()->Title());
}

// Creates no window of its own, so the expected null owner also depends on no other window being
// active when it runs.
TEST(FailureBoxTest, WithNoActiveWindowTheBoxHasNoOwner) {
    BoxAnswerer answerer;
    TApplication::Instance()->ShowException(pinpost::lookup::ExchangeError("x"));
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen().front().owner, nullptr);
}

// A server's status line must never be read as markup: it is network input.
TEST(FailureBoxTest, MarkupFromAServerIsShownLiterally) {
    QString labelText;
    // Starts as the opposite of the expected format, so the test fails if the label is not found.
    Qt::TextFormat labelFormat = Qt::RichText;
    BoxAnswerer answerer([&](QMessageBox& box) {
        // Looks at the label that draws the text as well as at the box's own properties, since the
        // label decides how the text is rendered.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            labelText = label->text();
            labelFormat = label->textFormat();
        }
    });
    TApplication::Instance()->ShowException(
        pinpost::lookup::ExchangeError("HTTP/1.1 500 <b>x</b>", 500));
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen().front().textFormat, Qt::PlainText);
    EXPECT_EQ(labelFormat, Qt::PlainText);
    EXPECT_EQ(labelText, QStringLiteral("HTTP/1.1 500 <b>x</b>."));
}

TEST(FailureBoxTest, CtrlCCopiesCaptionTextAndButton) {
    // Emptied first so that text left from earlier cannot pass for the copy.
    QApplication::clipboard()->clear();
    QString copied;
    BoxAnswerer answerer([&](QMessageBox& box) {
        // The key goes where the user's would: to the control with the focus inside the box.
        QWidget* target = box.focusWidget() ? box.focusWidget() : &box;
        QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
        copied = QApplication::clipboard()->text();
    });
    TApplication::Instance()->ShowException(pinpost::lookup::ExchangeError("Line one\r\nLine two"));
    ASSERT_EQ(answerer.Seen().size(), 1u);
    const QString separator = QStringLiteral("---------------------------\n");
    // The line break inside the message is kept as it is, and the full stop goes only after the
    // last line: "Line one\r\nLine two" gives "Line one\r\nLine two.".
    EXPECT_EQ(copied, separator + TApplication::Instance()->Title() + "\n" + separator +
                          "Line one\r\nLine two.\n" + separator + "OK\n" + separator);
}

TEST(FailureBoxTest, MainWindowTakesNoInputWhileTheBoxIsUp) {
    Window window;
    ASSERT_TRUE(window.Active());
    QSignalSpy clicks(window.button, &QPushButton::clicked);
    BoxAnswerer answerer([&](QMessageBox&) {
        // Through the window system, as a user's click comes, so that modality applies.
        const QPoint centre = window.button->mapTo(&window.widget, window.button->rect().center());
        QTest::mouseClick(window.widget.windowHandle(), Qt::LeftButton, {}, centre);
    });
    TApplication::Instance()->ShowException(pinpost::lookup::ExchangeError("x"));
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(clicks.count(), 0);
    // After OK the same click gets through.
    const QPoint centre = window.button->mapTo(&window.widget, window.button->rect().center());
    // The count going from 0 to 1 shows that the click does reach the button, so the earlier 0
    // came from the box blocking it and not from a missed target.
    QTest::mouseClick(window.widget.windowHandle(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(FailureBoxTest, FocusReturnsToTheWindowAndControlThatHadIt) {
    Window window;
    ASSERT_TRUE(window.Active());
    // Puts the focus on a known control, so that the last check can tell whether that same control
    // gets it back.
    window.button->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), window.button);
    bool boxHadFocus = false;
    BoxAnswerer answerer([&](QMessageBox& box) {
        // Without proof that the box took the focus, finding it on the button afterwards would not
        // show that it was returned.
        boxHadFocus = QTest::qWaitFor([&] { return QApplication::activeWindow() == &box; }, 5000);
    });
    TApplication::Instance()->ShowException(pinpost::lookup::ExchangeError("x"));
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_TRUE(boxHadFocus);
    // Activation comes back through the event loop after the box closes, so it is awaited before
    // the focus widget is read.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QApplication::activeWindow() == &window.widget; }, 5000));
    EXPECT_EQ(QApplication::focusWidget(), window.button);
}

} // namespace
