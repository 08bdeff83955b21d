/*
 * Throws exceptions from button clicks, timers, mouse presses and window creation, and checks what
 * the application object does with them. BoxAnswerer stands by for the message boxes that result:
 * Seen() lists their text, caption, icon and owner, and a callback given to it runs while a box is
 * up. One application object serves the whole process, so a test that sets OnException clears it
 * again, and the start-up test skips itself when a main window already exists.
 */
#include "TApplication.h"

#include "BoxAnswerer.h"
#include "Exception.h"
#include "ExchangeError.h"

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using pinpost::ui::TApplication;
using pinpost::ui::test::BoxAnswerer;

TApplication& App() {
    return *TApplication::Instance();
}

// Runs the event loop until quit or five seconds have gone; true when it was quit.
bool RunLoopUntilQuit(QEventLoop& loop) {
    bool timedOut = false;
    // The loop is the timer's context object, so a timeout still pending is dropped when the loop
    // is destroyed.
    QTimer::singleShot(5000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    loop.exec();
    return !timedOut;
}

// The expected text is the file name of the test executable, so renaming that target means
// changing it here as well.
TEST(TApplicationTest, TitleFollowsTheRunningExecutable) {
    EXPECT_EQ(App().Title(), QStringLiteral("application_tests"));
}

TEST(TApplicationTest, FailureInAClickHandlerIsShownAndTheWindowGoesOn) {
    QPushButton button(QStringLiteral("Search"));
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        // Counted before the throw, so runs that fail are counted too.
        ++clicks;
        throw pinpost::lookup::ExchangeError("Connection refused");
    });
    BoxAnswerer answerer;
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_EQ(answerer.Seen().size(), 1u);
    // The thrown text has no full stop and the box adds one. A text that already ends in a stop,
    // such as "Max line length exceeded." further down, is shown without a second.
    EXPECT_EQ(answerer.Seen().front().text, QStringLiteral("Connection refused."));
    EXPECT_EQ(answerer.Seen().front().caption, App().Title());
    // The button is neither stuck down nor dead: the next click runs the handler again.
    EXPECT_FALSE(button.isDown());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(answerer.Seen().size(), 2u);
}

TEST(TApplicationTest, FailureInAnEventHandlerLeavesTheLoopRunning) {
    BoxAnswerer answerer;
    QEventLoop loop;
    bool laterEventRan = false;
    QTimer::singleShot(0, &loop,
                       [] { throw pinpost::lookup::ExchangeError("Max line length exceeded."); });
    // Due 20 ms after the failing event, so it can only run and quit the loop if the exception did
    // not end event handling.
    QTimer::singleShot(20, &loop, [&] {
        laterEventRan = true;
        loop.quit();
    });
    ASSERT_TRUE(RunLoopUntilQuit(loop));
    EXPECT_TRUE(laterEventRan);
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen().front().text, QStringLiteral("Max line length exceeded."));
}

TEST(TApplicationTest, SilentFailureShowsNothingAndTheLoopGoesOn) {
    BoxAnswerer answerer;
    QEventLoop loop;
    bool laterEventRan = false;
    // EAbort is the silent kind: it carries a text here, yet no box may appear.
    QTimer::singleShot(0, &loop, [] { throw pinpost::EAbort("Operation aborted"); });
    QTimer::singleShot(20, &loop, [&] {
        laterEventRan = true;
        loop.quit();
    });
    ASSERT_TRUE(RunLoopUntilQuit(loop));
    EXPECT_TRUE(laterEventRan);
    EXPECT_TRUE(answerer.Seen().empty());
}

TEST(TApplicationTest, FailureOfAnotherKindShowsItsText) {
    BoxAnswerer answerer;
    QObject receiver;
    // The zero timer does not fire until events are processed, which happens inside the qWait
    // below.
    QTimer::singleShot(0, &receiver, [] { throw std::runtime_error("disk full"); });
    QTest::qWait(20);
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen().front().text, QStringLiteral("disk full."));
}

TEST(TApplicationTest, FailureWithoutTextShowsAGenericOne) {
    BoxAnswerer answerer;
    QObject receiver;
    // An int offers no text at all. The test asks only for some text and the critical icon, so the
    // wording can change freely.
    QTimer::singleShot(0, &receiver, [] { throw 42; });
    QTest::qWait(20);
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_FALSE(answerer.Seen().front().text.isEmpty());
    EXPECT_EQ(answerer.Seen().front().icon, QMessageBox::Critical);
}

TEST(TApplicationTest, OnExceptionReplacesTheDefaultDisplay) {
    BoxAnswerer answerer;
    QObject receiver;
    QObject* sender = nullptr;
    std::string message;
    App().OnException = [&](std::exception_ptr failure, QObject* from) {
        sender = from;
        try {
            // The hook receives an exception_ptr, so rethrowing is the way to get back to the
            // typed exception and its message.
            std::rethrow_exception(failure);
        } catch (const pinpost::Exception& e) {
            message = e.Message();
        }
    };
    QTimer::singleShot(0, &receiver, [] { throw pinpost::lookup::ExchangeError("replaced"); });
    QTest::qWait(20);
    // The hook refers to locals of this test while the application object outlives them, so it has
    // to be cleared before the test returns.
    App().OnException = nullptr;
    EXPECT_TRUE(answerer.Seen().empty());
    EXPECT_EQ(message, "replaced");
    EXPECT_NE(sender, nullptr);
}

TEST(TApplicationTest, SilentFailureNeverReachesOnException) {
    bool called = false;
    // EAbort must be filtered out ahead of the hook, not just left out of the default display.
    App().OnException = [&](std::exception_ptr, QObject*) { called = true; };
    QObject receiver;
    QTimer::singleShot(0, &receiver, [] { throw pinpost::EAbort(""); });
    QTest::qWait(20);
    App().OnException = nullptr;
    EXPECT_FALSE(called);
}

// A widget that takes the mouse on a press and then fails, like a drag gone wrong.
class GrabbingWidget : public QWidget {
protected:
    void mousePressEvent(QMouseEvent*) override {
        // Nothing here releases the grab again, so after the throw only the application's failure
        // handling can.
        grabMouse();
        throw pinpost::lookup::ExchangeError("failed while dragging");
    }
};

TEST(TApplicationTest, FailureCancelsTheMouseCapture) {
    GrabbingWidget widget;
    widget.resize(50, 50);
    widget.show();
    // Only a visible widget can grab the mouse, so the press has to wait until the window is
    // exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, 5000));
    QWidget* grabberWhileShown = nullptr;
    // Looks at the grab while the box is up: released only afterwards, it would keep mouse input
    // away from the box.
    BoxAnswerer answerer([&](QMessageBox&) { grabberWhileShown = QWidget::mouseGrabber(); });
    QTest::mousePress(&widget, Qt::LeftButton);
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(grabberWhileShown, nullptr);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST(TApplicationTest, FailureOnPressDoesNotLeaveTheButtonDown) {
    QPushButton button(QStringLiteral("Press"));
    // Without the focus, as a tool button has it: losing the focus to the box would otherwise
    // release the button by itself.
    button.setFocusPolicy(Qt::NoFocus);
    button.show();
    QObject::connect(&button, &QPushButton::pressed,
                     [] { throw pinpost::lookup::ExchangeError("failed on press"); });
    BoxAnswerer answerer;
    // The button is already down when pressed is emitted, and no release is ever sent, so the
    // failure handling itself must raise it.
    QTest::mousePress(&button, Qt::LeftButton);
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_FALSE(button.isDown());
}

// Stand-ins for the main window: one whose creation handler fails, one that fails while being
// built.
class FormWithFailingCreate : public QWidget {
public:
    void FormCreate() { throw pinpost::lookup::ExchangeError("skin settled badly"); }
};

class FormFailingToBuild : public QWidget {
public:
    // Throws before any object is complete, so there is no window to return or to make the main
    // one.
    FormFailingToBuild() { throw pinpost::lookup::ExchangeError("no window"); }
};

TEST(TApplicationTest, FailureInFormCreateIsShownBeforeTheWindowThenStartUpGoesOn) {
    // Only the first window made becomes the main one, and one application serves the whole
    // program: ctest runs each test in a process of its own, a run of the whole binary may not.
    if (App().MainForm())
        GTEST_SKIP() << "an earlier test's window is already the main one; run this test alone";
    // Starts as true so that the check below fails unless the callback really ran.
    bool windowVisibleUnderBox = true;
    FormWithFailingCreate* form = nullptr;
    BoxAnswerer answerer([&](QMessageBox&) {
        windowVisibleUnderBox = false;
        // The form pointer is still null while the box is up, because CreateForm has not returned
        // yet; the window is therefore looked for by type.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<FormWithFailingCreate*>(w) && w->isVisible())
                windowVisibleUnderBox = true;
    });
    form = App().CreateForm<FormWithFailingCreate>();
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen().front().text, QStringLiteral("skin settled badly."));
    // No window is visible yet that could own the box.
    EXPECT_EQ(answerer.Seen().front().owner, nullptr);
    EXPECT_FALSE(windowVisibleUnderBox);
    EXPECT_EQ(App().MainForm(), form);
    EXPECT_FALSE(form->isVisible());

    // Run shows it; closing it ends the loop with status 0.
    bool shownByRun = false;
    // Queued now but run by the loop inside Run, so it sees whether Run has shown the window.
    QTimer::singleShot(0, form, [&] {
        shownByRun = form->isVisible();
        form->close();
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // A hang ends with status 2 and so fails the comparison with 0 instead of blocking the test
    // run.
    QObject::connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(2); });
    watchdog.start(10000);
    EXPECT_EQ(App().Run(), 0);
    EXPECT_TRUE(shownByRun);
    EXPECT_TRUE(App().Terminated());
}

TEST(TApplicationTest, FailureWhileBuildingTheWindowEscapesToTheEntryPoint) {
    BoxAnswerer answerer;
    // An earlier test may have left a main window, so the check is for no change and not for null.
    QWidget* const mainFormBefore = App().MainForm();
    EXPECT_THROW(App().CreateForm<FormFailingToBuild>(), pinpost::lookup::ExchangeError);
    EXPECT_TRUE(answerer.Seen().empty());
    EXPECT_EQ(App().MainForm(), mainFormBefore);
}

TEST(TApplicationTest, TerminateEndsTheLoopWhenItReachesTheRequest) {
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(2); });
    watchdog.start(10000);
    // Called before the loop exists. A plain quit would be lost at this point, so the request has
    // to wait until Run's loop gets to it.
    App().Terminate();
    EXPECT_EQ(App().Run(), 0);
    EXPECT_TRUE(App().Terminated());
}

} // namespace
