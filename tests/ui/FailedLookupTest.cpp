// The failure display met the way users meet it: a lookup in the real window, with the real web
// client, against loopback peers that answer or refuse.

#include "BoxAnswerer.h"
#include "Loopback.h"
#include "ScriptedPeer.h"
#include "Search.h"
#include "TApplication.h"
#include "TForm1.h"
#include "TsListBox.h"
#include "TsStatusBar.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using pinpost::testsupport::HttpResponse;
using pinpost::testsupport::RefusingPort;
using pinpost::testsupport::ScriptedPeer;
using pinpost::ui::TApplication;
using pinpost::ui::TForm1;
using pinpost::ui::test::BoxAnswerer;

const QString kRefused = QStringLiteral("Socket Error # 10061\r\nConnection refused.");
constexpr const char* kFoundAddress = "127.0.0.9";

// Answers the name-to-address and location requests the way the services do.
std::string ServicePages(const std::string& head) {
    if (head.rfind("POST /hostname-ip ", 0) == 0)
        return HttpResponse("HTTP/1.1 200 OK",
                            "<p>Lookup IP Address: <a href=/ip/127.0.0.9>127.0.0.9</a></p>\n");
    if (head.rfind("GET /lookups/iplocation.asp?ipaddress=127.0.0.9 ", 0) == 0)
        return HttpResponse("HTTP/1.1 200 OK",
                            "<tr><td>City</td><td align=left><b>Testville</b></td></tr>\n"
                            "<tr><td>Country</td><td align=left><b>Testland</b></td></tr>\n"
                            "<tr><td>State or Region</td><td align=left><b>Teststate</b></td>\n");
    return HttpResponse("HTTP/1.1 404 Not Found", "");
}

// What the window shows, read from its controls.
struct WindowState {
    QString status, target, city, country, state;
    QStringList hostNames;
};

WindowState Read(const TForm1& form) {
    WindowState s{form.sStatusBar1->PanelText(), form.sEdit1->text(), form.sEdit2->text(),
                  form.sEdit3->text(),           form.sEdit4->text(), {}};
    for (int i = 0; i < form.sListBox1->Count(); ++i)
        s.hostNames << form.sListBox1->EntryText(i);
    return s;
}

// The main window, made by the application as at start and shown, with what an earlier lookup
// or the user left in it.
TForm1& ShownWindow(const pinpost::lookup::ServiceUrls& services) {
    auto* form = TApplication::Instance()->CreateForm<TForm1>(services);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form, 5000));
    form->sEdit1->setText(QStringLiteral("example.test"));
    form->sEdit2->setText(QStringLiteral("old city"));
    form->sEdit3->setText(QStringLiteral("old country"));
    form->sEdit4->setText(QStringLiteral("old state"));
    form->AddHostName("old.example");
    return *form;
}

// Presses Search as a user does: a click through the window system onto the button.
void ClickSearch(TForm1& form) {
    const QPoint centre = form.sButton1->mapTo(&form, form.sButton1->rect().center());
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, centre);
}

struct StageCase {
    const char* name;
    bool nameServiceAnswers;
    bool locationServiceAnswers;
    WindowState expected;
};

void PrintTo(const StageCase& c, std::ostream* os) {
    *os << c.name;
}

class FailedLookupTest : public ::testing::TestWithParam<StageCase> {};

TEST_P(FailedLookupTest, BoxShowsTheRefusalAndTheWindowKeepsWhatTheLookupWrote) {
    const StageCase& c = GetParam();
    ScriptedPeer services(ServicePages);
    RefusingPort refusing;
    const pinpost::lookup::ServiceUrls urls{
        c.nameServiceAnswers ? services.BaseUrl() : refusing.BaseUrl(),
        c.locationServiceAnswers ? services.BaseUrl() : refusing.BaseUrl(), refusing.BaseUrl()};
    TForm1& form = ShownWindow(urls);

    WindowState underTheBox;
    bool boxTookTheFocus = false;
    BoxAnswerer answerer([&](QMessageBox& shown) {
        underTheBox = Read(form);
        boxTookTheFocus =
            QTest::qWaitFor([&] { return QApplication::activeWindow() == &shown; }, 5000);
    });
    ClickSearch(form);

    ASSERT_EQ(answerer.Seen().size(), 1u);
    const auto& box = answerer.Seen().front();
    EXPECT_EQ(box.caption, TApplication::Instance()->Title());
    EXPECT_EQ(box.text, kRefused); // ends in ".": no second full stop
    EXPECT_EQ(box.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.textFormat, Qt::PlainText);
    EXPECT_EQ(box.owner, &form);
    EXPECT_TRUE(boxTookTheFocus);

    for (const WindowState& shown : {underTheBox, Read(form)}) {
        EXPECT_EQ(shown.status, c.expected.status);
        EXPECT_EQ(shown.target, c.expected.target);
        EXPECT_EQ(shown.city, c.expected.city);
        EXPECT_EQ(shown.country, c.expected.country);
        EXPECT_EQ(shown.state, c.expected.state);
        EXPECT_EQ(shown.hostNames, c.expected.hostNames);
    }

    // After OK the window is active again with the focus back on Search, and takes input: the
    // next press runs a fresh lookup.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }, 5000));
    EXPECT_EQ(QApplication::focusWidget(), form.sButton1);
    ClickSearch(form);
    ASSERT_EQ(answerer.Seen().size(), 2u);
    EXPECT_EQ(answerer.Seen().back().text, kRefused);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, FailedLookupTest,
    ::testing::Values(StageCase{"NameToAddressPost",
                                false,
                                false,
                                {"[+] Getting IP ...", "example.test", "old city", "old country",
                                 "old state", QStringList{"old.example"}}},
                      StageCase{"LocationGet",
                                true,
                                false,
                                {"[+] Locating ...", kFoundAddress, "old city", "old country",
                                 "old state", QStringList{"old.example"}}},
                      StageCase{"ReverseIpGet",
                                true,
                                true,
                                {"[+] Getting DNS ...", kFoundAddress, "Testville", "Testland",
                                 "Teststate", QStringList{}}}),
    [](const ::testing::TestParamInfo<StageCase>& info) { return info.param.name; });

// A status line is network input: whatever markup it carries is shown as typed.
TEST(FailedLookupMarkupTest, StatusLineWithMarkupIsShownLiterally) {
    ScriptedPeer peer([](const std::string&) { return HttpResponse("HTTP/1.1 500 <b>x</b>", ""); });
    TForm1& form = ShownWindow({peer.BaseUrl(), peer.BaseUrl(), peer.BaseUrl()});
    BoxAnswerer answerer;
    ClickSearch(form);
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen().front().text, QStringLiteral("HTTP/1.1 500 <b>x</b>."));
    EXPECT_EQ(answerer.Seen().front().textFormat, Qt::PlainText);
    EXPECT_EQ(form.sStatusBar1->PanelText(), QStringLiteral("[+] Getting IP ..."));
}

} // namespace
