// The main window in the plain look: layout, texts, fonts, colours, keyboard, the view
// operations and the immediate repaint of the status bar.

#include "TForm1.h"

#include "ExchangeError.h"
#include "Search.h"
#include "SkinManager.h"
#include "TsListBox.h"
#include "TsStatusBar.h"

#include <QClipboard>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using pinpost::ui::TForm1;

// Records the exchanges a lookup asks for and answers with pages that hold nothing, so a
// lookup stops after its first request.
class RecordingExchange : public pinpost::lookup::WebExchange {
public:
    std::string PostForm(const std::string& url, const std::string&,
                         const std::string& value) override {
        calls.push_back("POST " + url + " " + value);
        return "<html>nothing here</html>";
    }
    std::string GetPage(const std::string& url) override {
        calls.push_back("GET " + url);
        return "";
    }
    std::vector<std::string> calls;
};

// Gives each test a fresh window with made-up service addresses and a recorder in place of the web
// exchange, so no test reaches the network. The window stays hidden until a test calls ShowActive,
// which the tests of focus, typing and painting need.
class TForm1Test : public testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>(
            pinpost::lookup::ServiceUrls{"http://name.test", "http://loc.test", "http://rev.test"});
        auto recorder = std::make_unique<RecordingExchange>();
        // Taken before the move, because the unique_ptr is empty afterwards and the window owns
        // the recorder.
        web = recorder.get();
        form->IdHTTP1 = std::move(recorder);
    }

    // Keyboard focus is only given in an active window, hence the second wait. A failed ASSERT in
    // here leaves this helper only; the calling test is marked as failed but runs on.
    void ShowActive() {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), 5000));
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), 5000));
    }

    std::unique_ptr<TForm1> form;
    // Not owned. It dangles as soon as a test puts another exchange into IdHTTP1, so such a test
    // must not use it.
    RecordingExchange* web = nullptr;
};

// The text of the list's current entry, or nothing when it has none.
QString CurrentEntry(const pinpost::ui::TsListBox& list) {
    const QModelIndex current = list.currentIndex();
    // The null string returned for no current entry also equals an empty one, so tests compare
    // against a real name.
    return current.isValid() ? list.EntryText(current.row()) : QString();
}

// Holds each position twice, as a check on the nesting: sLabel1 at (8, 24) inside sGroupBox1 at
// (19, 111) must come out at (27, 135) in the client area.
struct Placement {
    const char* name;
    const char* parent;
    QRect inParent;
    QPoint inClientArea;
};

// The layout in 96-dpi pixels: inside a group box, from its outer top-left corner.
const Placement kLayout[] = {
    {"Image1", "Form1", {0, 0, 409, 105}, {0, 0}},
    {"sGroupBox1", "Form1", {19, 111, 358, 58}, {19, 111}},
    {"sLabel1", "sGroupBox1", {8, 24, 71, 19}, {27, 135}},
    {"sEdit1", "sGroupBox1", {85, 24, 165, 21}, {104, 135}},
    {"sButton1", "sGroupBox1", {256, 22, 84, 25}, {275, 133}},
    {"sGroupBox2", "Form1", {19, 192, 214, 113}, {19, 192}},
    {"sLabel2", "sGroupBox2", {3, 26, 53, 19}, {22, 218}},
    {"sLabel3", "sGroupBox2", {8, 51, 80, 19}, {27, 243}},
    {"sLabel4", "sGroupBox2", {3, 76, 65, 19}, {22, 268}},
    {"sEdit2", "sGroupBox2", {57, 24, 121, 21}, {76, 216}},
    {"sEdit3", "sGroupBox2", {85, 51, 121, 21}, {104, 243}},
    {"sEdit4", "sGroupBox2", {69, 78, 121, 21}, {88, 270}},
    {"sGroupBox3", "Form1", {267, 200, 110, 105}, {267, 200}},
    {"sListBox1", "sGroupBox3", {6, 16, 101, 86}, {273, 216}},
    {"sStatusBar1", "Form1", {0, 321, 396, 19}, {0, 321}},
};

TEST_F(TForm1Test, ClientAreaAndEveryControlStandWhereTheLayoutPutsThem) {
    // The window is narrower than Image1, 396 against 409 pixels, so the image control is cut at
    // the right edge. The status bar ends flush with the bottom: 321 + 19 = 340.
    EXPECT_EQ(form->size(), QSize(396, 340));
    for (const Placement& p : kLayout) {
        SCOPED_TRACE(p.name);
        // Controls are looked up by object name at any depth, so the names belong to what is
        // tested; the parent's name is checked separately below.
        auto* widget = form->findChild<QWidget*>(QLatin1String(p.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), QLatin1String(p.parent));
        EXPECT_EQ(widget->geometry(), p.inParent);
        EXPECT_EQ(widget->mapTo(form.get(), QPoint(0, 0)), p.inClientArea);
    }
    // The skin manager is no control, but it goes by its design name too.
    EXPECT_EQ(form->findChild<QObject*>(QStringLiteral("sSkinManager1")), form->sSkinManager1);
}

TEST_F(TForm1Test, TextsAreExactSpacesIncluded) {
    EXPECT_TRUE(form->windowTitle().startsWith("Pinpost 0.1 "));
    // The prefix ends in a space, and something must follow it: the bare prefix would pass the
    // line above but not this one.
    EXPECT_GT(form->windowTitle().size(), QString("Pinpost 0.1 ").size());
    EXPECT_EQ(form->sGroupBox1->title(), "Menu");
    EXPECT_EQ(form->sGroupBox2->title(), "Information");
    EXPECT_EQ(form->sGroupBox3->title(), "DNS Found");
    // The spaces around the colon are part of the text, and for City and State so is the leading
    // one; trimming any of them fails here.
    EXPECT_EQ(form->sLabel1->text(), "Target : ");
    EXPECT_EQ(form->sLabel2->text(), " City : ");
    EXPECT_EQ(form->sLabel3->text(), "Country : ");
    EXPECT_EQ(form->sLabel4->text(), " State : ");
    EXPECT_EQ(form->sButton1->text(), "Search");
    for (QLineEdit* field : {form->sEdit1, form->sEdit2, form->sEdit3, form->sEdit4})
        EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(form->sListBox1->Count(), 0);
    EXPECT_TRUE(form->sStatusBar1->PanelText().isEmpty());
}

TEST_F(TForm1Test, FontsAreTahomaAtTheirPixelSizes) {
    const auto expectFont = [](QWidget* widget, int pixels, bool bold) {
        SCOPED_TRACE(widget->objectName().toStdString());
        // QFontInfo tells which font was really matched, while the widget's own font only tells
        // what was asked for. A machine without Tahoma therefore fails on the family even though
        // the request was right.
        const QFontInfo info(widget->font());
        EXPECT_EQ(info.family(), "Tahoma");
        EXPECT_EQ(widget->font().pixelSize(), pixels);
        EXPECT_EQ(info.bold(), bold);
    };
    expectFont(form.get(), 11, false);
    for (QLabel* label : {form->sLabel1, form->sLabel2, form->sLabel3, form->sLabel4})
        expectFont(label, 16, true);
    for (QLineEdit* field : {form->sEdit1, form->sEdit2, form->sEdit3, form->sEdit4})
        expectFont(field, 11, false);
    expectFont(form->sListBox1, 11, false);
    expectFont(form->sButton1, 11, false);
    expectFont(form->sGroupBox1, 11, false);
    // The status bar keeps the desktop's status-bar font, not the window's.
    const QFont system = QApplication::font("QStatusBar");
    // Both sides go through QFontInfo because a font set in points reports a pixelSize of -1; the
    // resolved sizes can be compared either way.
    const QFontInfo status(form->sStatusBar1->Panel()->font());
    EXPECT_EQ(status.family(), QFontInfo(system).family());
    EXPECT_EQ(status.pixelSize(), QFontInfo(system).pixelSize());
}

TEST_F(TForm1Test, PlainLookIsGreenOnBlackFieldsAndGreenLabels) {
    for (QLabel* label : {form->sLabel1, form->sLabel2, form->sLabel3, form->sLabel4})
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(1, 159, 1));
    // The element type is spelled out because line edits and the list box have no common pointer
    // type that a bare braced list could deduce.
    for (QWidget* field : std::vector<QWidget*>{form->sEdit1, form->sEdit2, form->sEdit3,
                                                form->sEdit4, form->sListBox1}) {
        EXPECT_EQ(field->palette().color(QPalette::Base), QColor(0, 0, 0));
        EXPECT_EQ(field->palette().color(QPalette::Text), QColor(1, 153, 1));
    }
    // The colours above come from the palettes alone; the plain look puts no style sheet on the
    // window.
    EXPECT_TRUE(form->styleSheet().isEmpty());
}

TEST_F(TForm1Test, BannerIsDrawnAtItsNaturalSizeFromTheTopLeft) {
    const QPixmap banner = form->Image1->pixmap();
    // The control measures 409 by 105, so unscaled and aligned top left the banner leaves 9
    // columns and 5 rows uncovered.
    EXPECT_EQ(banner.size(), QSize(400, 100));
    EXPECT_FALSE(form->Image1->hasScaledContents());
    EXPECT_EQ(form->Image1->alignment(), Qt::AlignLeft | Qt::AlignTop);
}

TEST_F(TForm1Test, IconHasTheSixteenAndThirtyTwoPixelImages) {
    const QList<QSize> sizes = form->windowIcon().availableSizes();
    // Both sizes must be in the icon itself; with only one there, Qt would have to scale it for
    // the other use.
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
}

TEST_F(TForm1Test, WindowOffersMinimiseAndCloseButNoMaximise) {
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    // Leaving out the button does not stop a maximise that is requested in another way, which the
    // next test covers.
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
}

TEST_F(TForm1Test, MaximisingIsUndone) {
    ShowActive();
    form->setWindowState(Qt::WindowMaximized);
    // The change of state and its undoing may take several rounds of events, so the state is
    // polled and not read once.
    QTRY_VERIFY_WITH_TIMEOUT(!(form->windowState() & Qt::WindowMaximized), 5000);
}

TEST_F(TForm1Test, ResizingMovesOnlyTheStatusBar) {
    ShowActive();
    form->resize(520, 420);
    QTRY_COMPARE_WITH_TIMEOUT(form->size(), QSize(520, 420), 5000);
    // The bar keeps its height of 19 and follows the bottom edge and the width: 420 - 19 = 401
    // here, and 150 - 19 = 131 for the smaller size below.
    EXPECT_EQ(form->sStatusBar1->geometry(), QRect(0, 401, 520, 19));
    EXPECT_EQ(form->sGroupBox3->geometry(), QRect(267, 200, 110, 105));
    EXPECT_EQ(form->Image1->geometry(), QRect(0, 0, 409, 105));
    // The banner's last columns, part of its right-hand frame, show once the window is wider
    // than the banner; past them, the window background.
    const QImage wide = form->grab().toImage();
    // Column 398 lies within the 400-pixel banner but beyond the initial window width of 396, so
    // it only shows after the resize.
    const QColor frame = wide.pixelColor(398, 50);
    EXPECT_GT(frame.green(), 200);
    EXPECT_LT(frame.red(), 90);
    // Column 405 is past the banner yet still inside the 409-pixel image control, so the control
    // must let the window colour through there.
    EXPECT_EQ(wide.pixelColor(405, 50), form->palette().color(QPalette::Window));
    form->resize(200, 150); // smaller than the layout: clipped, never rearranged
    QTRY_COMPARE_WITH_TIMEOUT(form->size(), QSize(200, 150), 5000);
    EXPECT_EQ(form->sGroupBox3->geometry(), QRect(267, 200, 110, 105));
    EXPECT_EQ(form->sStatusBar1->geometry(), QRect(0, 131, 200, 19));
}

TEST_F(TForm1Test, StatusBarHasAGripAndOneLeftAlignedPanel) {
    EXPECT_TRUE(form->sStatusBar1->isSizeGripEnabled());
    EXPECT_EQ(form->sStatusBar1->Panel()->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_FALSE(form->sStatusBar1->Panel()->wordWrap());
}

TEST_F(TForm1Test, FocusStartsInTheTargetAndTabWalksTheDesignOrder) {
    ShowActive();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), form->sEdit1, 5000);
    // Begins with the control after sEdit1, which already has the focus, and ends with sEdit1 to
    // show that Tab wraps round.
    const std::vector<QWidget*> order = {form->sButton1, form->sEdit2,    form->sEdit3,
                                         form->sEdit4,   form->sListBox1, form->sEdit1};
    for (QWidget* next : order) {
        // The key goes to whichever widget has the focus, so each step builds on the one before;
        // after one wrong step the later ones are likely to fail too.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    // The forward walk ended on sEdit1, the last entry, so the way back skips it and runs from
    // sListBox1 to sButton1. The two steps after the loop go on to sEdit1 and then wrap to
    // sListBox1.
    for (auto it = order.rbegin() + 1; it != order.rend(); ++it) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), *it) << (*it)->objectName().toStdString();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form->sEdit1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form->sListBox1);
}

TEST_F(TForm1Test, NoOtherControlTakesTheFocus) {
    // With NoFocus neither Tab nor a click gives a control the focus, so the walk in the test
    // above stays complete.
    for (QWidget* w : std::vector<QWidget*>{form->Image1, form->sGroupBox1, form->sGroupBox2,
                                            form->sGroupBox3, form->sLabel1, form->sLabel2,
                                            form->sLabel3, form->sLabel4, form->sStatusBar1})
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->objectName().toStdString();
}

TEST_F(TForm1Test, TabIntoAFieldSelectsItsText) {
    ShowActive();
    form->sEdit2->setText("Paris");
    form->sButton1->setFocus();
    // The field has to be entered with a real Tab key: a line edit selects its text when focus
    // arrives by Tab, but not on a plain setFocus call.
    QTest::keyClick(form->sButton1, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form->sEdit2);
    EXPECT_EQ(form->sEdit2->selectedText(), "Paris");
}

TEST_F(TForm1Test, EnterInAFieldStartsNoLookup) {
    ShowActive();
    for (QLineEdit* field : {form->sEdit1, form->sEdit2, form->sEdit3, form->sEdit4}) {
        field->setFocus();
        // Return and the keypad's Enter are separate key codes in Qt, so each is sent.
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter);
    }
    EXPECT_TRUE(web->calls.empty());
}

TEST_F(TForm1Test, SpaceOrEnterOnTheFocusedSearchButtonStartsALookup) {
    ShowActive();
    form->sEdit1->setText("example.test");
    // Space clicks any push button, whereas Return and Enter depend on further button settings, so
    // all three keys are tried.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        // Emptied for each key, so that the count of one below belongs to this key alone. The
        // recorder's page holds no address, which ends each lookup after its POST.
        web->calls.clear();
        form->sButton1->setFocus();
        QTest::keyClick(form->sButton1, key);
        ASSERT_EQ(web->calls.size(), 1u) << key;
        EXPECT_EQ(web->calls[0], "POST http://name.test/hostname-ip example.test");
    }
}

TEST_F(TForm1Test, ViewOperationsWriteTheirControls) {
    form->sEdit1->setText("typed.example");
    EXPECT_EQ(form->GetTarget(), "typed.example");
    form->SetTarget("192.0.2.7");
    EXPECT_EQ(form->sEdit1->text(), "192.0.2.7");
    EXPECT_EQ(form->GetTarget(), "192.0.2.7");
    form->SetCity("Zürich");
    form->SetCountry("Österreich");
    form->SetState("Île-de-France");
    // Pins down that the view takes its std::string texts as UTF-8. Read as Latin-1, the two bytes
    // of "ü" would show as two characters.
    EXPECT_EQ(form->sEdit2->text(), QString::fromUtf8("Zürich"));
    EXPECT_EQ(form->sEdit3->text(), QString::fromUtf8("Österreich"));
    EXPECT_EQ(form->sEdit4->text(), QString::fromUtf8("Île-de-France"));
    form->AddHostName("b.example");
    form->AddHostName("a.example");
    form->AddHostName("a.example");
    ASSERT_EQ(form->sListBox1->Count(), 3);
    EXPECT_EQ(form->sListBox1->EntryText(0), "b.example"); // not sorted
    EXPECT_EQ(form->sListBox1->EntryText(2), "a.example"); // duplicates kept
    form->ClearHostNames();
    EXPECT_EQ(form->sListBox1->Count(), 0);
    form->ShowStatus("[+] Locating ...");
    EXPECT_EQ(form->sStatusBar1->PanelText(), "[+] Locating ...");
    form->ShowStatus("");
    EXPECT_TRUE(form->sStatusBar1->PanelText().isEmpty());
}

// Counts the status panel's paints and the text each one drew.
class PaintRecorder : public QObject {
public:
    // The filter sits on the panel label itself, since that is the widget whose paint events carry
    // the status text.
    explicit PaintRecorder(QLabel* panel) : m_panel(panel) { panel->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_panel && event->type() == QEvent::Paint)
            painted.push_back(m_panel->text());
        // False lets the event go on to the label, so watching does not prevent the painting. The
        // text is noted just before it is drawn.
        return false;
    }
    std::vector<QString> painted;

private:
    QLabel* m_panel;
};

TEST_F(TForm1Test, ShowStatusHasPaintedTheTextBeforeItReturns) {
    ShowActive();
    QTest::qWait(50); // let the first show's paints pass
    PaintRecorder recorder(form->sStatusBar1->Panel());
    // No event is processed between the call and the check, as during a lookup.
    form->ShowStatus(pinpost::lookup::status::kGettingIp);
    // setText alone only schedules a paint for the event loop, and a lookup does not get back to
    // that loop until it ends. Without an immediate repaint the recorder would still be empty
    // here.
    ASSERT_FALSE(recorder.painted.empty());
    EXPECT_EQ(recorder.painted.back(), pinpost::lookup::status::kGettingIp);
    form->ShowStatus("");
    // Clearing the status must reach the screen at once as well, or the old text would linger.
    EXPECT_EQ(recorder.painted.back(), "");
}

TEST_F(TForm1Test, TypedCityStaysUntilALookupWritesIt) {
    ShowActive();
    form->sEdit2->setFocus();
    QTest::keyClicks(form->sEdit2, "Lyon");
    EXPECT_EQ(form->sEdit2->text(), "Lyon");
    // The result fields are ordinary inputs: typing is allowed, and the next value written
    // replaces all of it.
    EXPECT_FALSE(form->sEdit2->isReadOnly());
    form->SetCity("Not Found");
    EXPECT_EQ(form->sEdit2->text(), "Not Found");
}

// A QLineEdit keeps at most 32,767 characters unless told otherwise; the fields have no limit
// of their own, whether the text comes from a lookup, the keyboard or the clipboard.
TEST_F(TForm1Test, FieldsKeepTextsLongerThanALineEditsDefaultLimit) {
    // Makes 39,990 + 10 = 40,000 characters, above the default limit of 32,767. The digits at the
    // end make a lost tail differ in content as well as in length.
    const QString longText = QString(39'990, u'a') + QStringLiteral("0123456789");
    // Lengths first, so a cut text fails with a readable message rather than 40,000 letters.
    const auto expectText = [](QLineEdit* field, const QString& want) {
        EXPECT_EQ(field->text().size(), want.size());
        EXPECT_TRUE(field->text() == want);
    };
    form->SetTarget(longText.toStdString());
    // The way back is checked too: the target a lookup reads must be as long as the one that was
    // set.
    EXPECT_TRUE(form->GetTarget() == longText.toStdString());
    form->SetCity(longText.toStdString());
    form->SetCountry(longText.toStdString());
    form->SetState(longText.toStdString());
    ShowActive();
    for (QLineEdit* field : {form->sEdit1, form->sEdit2, form->sEdit3, form->sEdit4}) {
        SCOPED_TRACE(field->objectName().toStdString());
        expectText(field, longText);
        field->setFocus();
        // Puts the cursor at the end with nothing selected, so that the typed letters are appended
        // and do not replace the text. The field then holds 40,003 characters.
        field->end(false);
        QTest::keyClicks(field, "xyz");
        expectText(field, longText + "xyz");
        QApplication::clipboard()->setText(longText);
        // Emptied first, so that what is there after the paste can only have come from the
        // clipboard.
        field->clear();
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        expectText(field, longText);
    }
}

TEST_F(TForm1Test, ListCutsLongNamesAndScrollsOnlyWhenNeeded) {
    ShowActive();
    EXPECT_EQ(form->sListBox1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // With no dots and no horizontal scroll bar, a name that is too wide is simply cut off at the
    // list's edge.
    EXPECT_EQ(form->sListBox1->textElideMode(), Qt::ElideNone);
    EXPECT_EQ(form->sListBox1->selectionMode(), QAbstractItemView::SingleSelection);
    form->AddHostName("a-very-long-host-name-that-is-wider-than-the-list.example.test");
    // Gives the list time to lay itself out, so that a scroll bar wrongly called for would be
    // visible by now.
    QTest::qWait(20);
    EXPECT_FALSE(form->sListBox1->verticalScrollBar()->isVisible());
    // Together with the long name this makes 21 entries. At 11-pixel text they need at least 231
    // pixels, while the list is 86 high.
    for (int i = 0; i < 20; ++i)
        form->AddHostName("host" + std::to_string(i) + ".example");
    QTRY_VERIFY_WITH_TIMEOUT(form->sListBox1->verticalScrollBar()->isVisible(), 5000);
    form->ClearHostNames();
    // The bar must also go away again once the entries no longer need it.
    QTRY_VERIFY_WITH_TIMEOUT(!form->sListBox1->verticalScrollBar()->isVisible(), 5000);
}

// A hostile reverse page can name a host in megabytes. The list keeps of an entry what anyone
// could ever see of it, and a name as long as DNS allows (253 characters) whole.
TEST_F(TForm1Test, HostNameIsKeptCutToTheEntryLimit) {
    using pinpost::ui::TsListBox;
    // The distinct start shows that the beginning of the name is what is kept; with nothing but
    // equal letters, a cut at the wrong end would go unnoticed.
    const std::string huge = "start." + std::string(9'000'000, 'a');
    // Four labels and three dots: 63 + 1 + 63 + 1 + 63 + 1 + 61 = 253. The entry limit must
    // therefore never drop below 253.
    const std::string longest = std::string(63, 'b') + "." + std::string(63, 'c') + "." +
                                std::string(63, 'd') + "." + std::string(61, 'e');
    // Characters beyond the BMP take two UTF-16 units; after the "x", the limit falls between
    // the two halves of one, and the cut leaves it out whole.
    const std::string wide = "x" + [] {
        std::string faces;
        // As many faces as the limit has units gives about twice the limit in UTF-16, so the entry
        // is sure to be cut.
        for (int i = 0; i < TsListBox::kMaxEntryLength; ++i)
            faces += "\xF0\x9F\x98\x80"; // U+1F600
        return faces;
    }();
    form->AddHostName(huge);
    form->AddHostName(longest);
    form->AddHostName(wide);
    ASSERT_EQ(form->sListBox1->Count(), 3);
    const QString cut = form->sListBox1->EntryText(0);
    EXPECT_EQ(cut.size(), TsListBox::kMaxEntryLength);
    EXPECT_TRUE(cut == QString::fromStdString(huge.substr(0, TsListBox::kMaxEntryLength)));
    EXPECT_EQ(form->sListBox1->EntryText(1).toStdString(), longest);
    const QString faces = form->sListBox1->EntryText(2);
    // One unit short of the limit, which holds for an even limit only. With a limit of 10, the "x"
    // leaves 9 units, room for four faces of two units each, so 9 units are kept. An odd limit
    // would be filled exactly and would need another expectation here.
    EXPECT_EQ(faces.size(), TsListBox::kMaxEntryLength - 1);
    EXPECT_TRUE(QString::fromStdString(wide).startsWith(faces));
    // A text that ends in a low surrogate ends with a complete pair; a high one would be half a
    // character.
    EXPECT_TRUE(faces.back().isLowSurrogate());
}

// Entries are results, not input: neither a double click nor F2 opens an editor on one.
TEST_F(TForm1Test, ListEntriesCannotBeEdited) {
    ShowActive();
    form->AddHostName("a.example");
    pinpost::ui::TsListBox* list = form->sListBox1;
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    // An item view takes mouse input through its viewport, and visualRect is given in the
    // viewport's coordinates, so the click has to be sent there.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualRect(list->currentIndex()).center());
    QTest::keyClick(list, Qt::Key_F2);
    // The usual editor for a text entry is a line edit created inside the view, so finding none
    // means that no editing began.
    EXPECT_TRUE(list->findChildren<QLineEdit*>().isEmpty());
    // An open editor would have taken the focus away from the list.
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(CurrentEntry(*list), "a.example");
}

TEST_F(TForm1Test, TypingInTheListSelectsByPrefix) {
    ShowActive();
    for (const char* name : {"alpha.example", "beta.example", "bravo.example", "charlie.example"})
        form->AddHostName(name);
    form->sListBox1->setFocus();
    // "b" alone also fits beta.example, which comes first. Only when both letters are joined into
    // one prefix is bravo.example reached.
    QTest::keyClicks(form->sListBox1, "br");
    EXPECT_EQ(CurrentEntry(*form->sListBox1), "bravo.example");
    // After a pause longer than the type-ahead window a letter starts a new prefix.
    QTest::qWait(pinpost::ui::TsListBox::kTypeAheadMs + 100);
    // If the earlier prefix were still alive, this would look for "brc", which no entry starts
    // with, and the selection would not get to charlie.example.
    QTest::keyClicks(form->sListBox1, "c");
    EXPECT_EQ(CurrentEntry(*form->sListBox1), "charlie.example");
}

TEST_F(TForm1Test, SearchClickRunsTheLookupWithThisWindowAsItsView) {
    form->sEdit1->setText("example.test");
    // The handler is called directly and runs the whole lookup before it returns, so the record
    // can be checked without waiting for events.
    form->sButton1Click();
    ASSERT_EQ(web->calls.size(), 1u);
    // The recorder's page has no address: the lookup ends after showing its error status.
    EXPECT_TRUE(form->sStatusBar1->PanelText().isEmpty());
    EXPECT_EQ(form->sEdit1->text(), "example.test");
}

class FailingExchange : public pinpost::lookup::WebExchange {
public:
    // A lookup posts before it fetches any page, so this throw ends it at the first stage and
    // GetPage is not reached.
    std::string PostForm(const std::string&, const std::string&, const std::string&) override {
        throw pinpost::lookup::ExchangeError("Socket Error # 10061\nConnection refused.", 0, 10061);
    }
    std::string GetPage(const std::string&) override { return {}; }
};

TEST_F(TForm1Test, SearchClickLetsAFailedExchangeOutAndKeepsTheStageStatus) {
    // This destroys the recorder, so web must not be used from here on.
    form->IdHTTP1 = std::make_unique<FailingExchange>();
    form->sEdit1->setText("example.test");
    // The handler does not catch the failure itself; showing it is left to whoever called the
    // handler.
    EXPECT_THROW(form->sButton1Click(), pinpost::lookup::ExchangeError);
    // Unlike a lookup that runs to its end and clears the panel, a failed exchange leaves the
    // status of the stage it had reached.
    EXPECT_EQ(form->sStatusBar1->PanelText(), pinpost::lookup::status::kGettingIp);
    EXPECT_EQ(form->sEdit1->text(), "example.test");
}

// Relies on there being no Data folder beside the test executable that holds the skin; with one,
// the window could come up skinned and the checks would fail.
TEST_F(TForm1Test, FormCreateWithoutADataFolderKeepsThePlainLookSilently) {
    int boxes = 0;
    // Put in before FormCreate, so that any message the skin manager raises is counted and does
    // not open a box that waits for an answer.
    form->sSkinManager1->SetMessageBox([&](const QString&, const QString&) { ++boxes; });
    form->FormCreate();
    EXPECT_EQ(form->sSkinManager1->SkinDirectory(),
              QCoreApplication::applicationDirPath() + "/Data");
    // The folder and the skin's name stay set although nothing was loaded, so Active, and not the
    // name, tells whether a skin is in use.
    EXPECT_EQ(form->sSkinManager1->SkinName(), "matrix");
    EXPECT_FALSE(form->sSkinManager1->Active());
    EXPECT_EQ(boxes, 0);
    EXPECT_TRUE(form->styleSheet().isEmpty());
    // FormCreate prepares the window but must not show it; showing comes later, when the
    // application runs.
    EXPECT_FALSE(form->isVisible());
}

} // namespace
