// Search in the real window, through the real web client, against three scripted services on
// loopback: the results land in the fields and the list, and each stage's status is painted
// before that stage's request reaches its service.

#include "ExchangeError.h"
#include "ScriptedPeer.h"
#include "Search.h"
#include "TForm1.h"
#include "TsListBox.h"
#include "TsStatusBar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using pinpost::testsupport::ScriptedPeer;
using pinpost::ui::TForm1;

// Points a TForm1 at three loopback peers, runs a search by a click or a direct call, then checks
// the widgets and the request heads the peers kept. Page wraps a body in a complete HTTP response,
// and a Service sends its one response to every request. StatusWatch notes how many requests each
// service had when a new status text was painted, so the order of paints and requests can be
// checked after the search. Start has to run before a test uses form or location, which are null
// until then.
std::string Page(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// One scripted service: answers every request with `reply` and keeps the request heads.
class Service {
public:
    explicit Service(std::string reply)
        : m_reply(std::move(reply)), m_peer([this](const std::string& head) {
              // The handler runs on the peer's thread while the test thread may be in Requests, so
              // both take the mutex.
              const std::lock_guard lock(m_mutex);
              m_heads.push_back(head);
              return m_reply;
          }) {}

    std::string BaseUrl() const { return m_peer.BaseUrl(); }
    std::vector<std::string> Requests() const {
        // Hands out a copy made under the lock, so a caller can index it while the peer adds more
        // heads.
        const std::lock_guard lock(m_mutex);
        return m_heads;
    }

private:
    std::string m_reply;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_heads;
    ScriptedPeer m_peer; // last: its thread stops before the members it uses go
};

const std::string kNamePage =
    "<html><body>\r\nLookup IP Address: <a href=\"/ip/192.0.2.7\">192.0.2.7</a>\r\n</body>";
// The escape \xA3 stops at the o because that is no hex digit; a letter from a to f there would
// become part of the escape.
const std::string kLocationPage =
    "<table>\n<tr><td>City</td><td align=\"left\"><b>S\xC3\xA3o Paulo</b></td></tr>\n"
    "<tr><td>Country</td><td align=\"left\"><b>Brazil</b></td></tr>\n"
    "<tr><td>State or Region</td><td align=\"left\"><b>S\xC3\xA3o Paulo</b></td></tr>\n</table>";
// a.example comes twice, so the list must keep duplicates and the page's order.
const std::string kReversePage = "<a href=\"/whois/a.example\">Whois</a>\n"
                                 "<a href=\"/whois/b.example\">Whois</a>\n"
                                 "<a href=\"/whois/a.example\">Whois</a>\n";

// At each paint of the status panel: its text and how many requests each service had by then.
struct StatusPaint {
    QString text;
    std::size_t names, location, reverse;
};

class StatusWatch : public QObject {
public:
    StatusWatch(QLabel* panel, const Service& names, const Service& location,
                const Service& reverse)
        : m_panel(panel), m_names(names), m_location(location), m_reverse(reverse) {
        panel->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Repaints with unchanged text are skipped, so paints grows by one per change of text and
        // not per paint event.
        if (watched == m_panel && event->type() == QEvent::Paint &&
            (paints.empty() || paints.back().text != m_panel->text()))
            paints.push_back({m_panel->text(), m_names.Requests().size(),
                              m_location.Requests().size(), m_reverse.Requests().size()});
        // False passes the event on, so the panel still draws itself.
        return false;
    }
    std::vector<StatusPaint> paints;

private:
    QLabel* m_panel;
    const Service& m_names;
    const Service& m_location;
    const Service& m_reverse;
};

class WindowEndToEndTest : public testing::Test {
protected:
    void Start(std::string locationReply) {
        location = std::make_unique<Service>(std::move(locationReply));
        // location must exist by now, because its URL is read here.
        form = std::make_unique<TForm1>(
            pinpost::lookup::ServiceUrls{names.BaseUrl(), location->BaseUrl(), reverse.BaseUrl()});
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), 5000));
        // Lets events left from showing the window run first; a late paint would otherwise reach a
        // new StatusWatch as an extra entry.
        QTest::qWait(50);
    }

    Service names{Page(kNamePage)};
    std::unique_ptr<Service> location;
    Service reverse{Page(kReversePage)};
    // Declared after the services, so the window is destroyed before the peers it talks to.
    std::unique_ptr<TForm1> form;
};

TEST_F(WindowEndToEndTest, SearchFillsTheWindowAndNarratesEachStage) {
    Start(Page(kLocationPage));
    form->sEdit1->setText("www.example.test");
    StatusWatch watch(form->sStatusBar1->Panel(), names, *location, reverse);

    // Nothing waits after the click, so the whole search must be finished when mouseClick returns.
    QTest::mouseClick(form->sButton1, Qt::LeftButton);

    EXPECT_EQ(form->sEdit1->text(), "192.0.2.7");
    EXPECT_EQ(form->sEdit2->text(), QString::fromUtf8("S\xC3\xA3o Paulo"));
    EXPECT_EQ(form->sEdit3->text(), "Brazil");
    EXPECT_EQ(form->sEdit4->text(), QString::fromUtf8("S\xC3\xA3o Paulo"));
    ASSERT_EQ(form->sListBox1->Count(), 3);
    EXPECT_EQ(form->sListBox1->EntryText(0), "a.example");
    EXPECT_EQ(form->sListBox1->EntryText(1), "b.example");
    EXPECT_EQ(form->sListBox1->EntryText(2), "a.example");
    EXPECT_TRUE(form->sStatusBar1->PanelText().isEmpty());

    // Each status was on screen before its stage's request went out, and after the previous
    // stage's answer came in.
    ASSERT_EQ(watch.paints.size(), 4u);
    // With one request per service, the counts for names, location and reverse run 0,0,0, then
    // 1,0,0, then 1,1,0, then 1,1,1.
    const StatusPaint& ip = watch.paints[0];
    const StatusPaint& locating = watch.paints[1];
    const StatusPaint& dns = watch.paints[2];
    const StatusPaint& done = watch.paints[3];
    EXPECT_EQ(ip.text, pinpost::lookup::status::kGettingIp);
    EXPECT_EQ(ip.names, 0u);
    EXPECT_EQ(locating.text, pinpost::lookup::status::kLocating);
    EXPECT_EQ(locating.names, 1u);
    EXPECT_EQ(locating.location, 0u);
    EXPECT_EQ(dns.text, pinpost::lookup::status::kGettingDns);
    EXPECT_EQ(dns.location, 1u);
    EXPECT_EQ(dns.reverse, 0u);
    EXPECT_EQ(done.text, "");
    EXPECT_EQ(done.reverse, 1u);

    ASSERT_EQ(location->Requests().size(), 1u);
    // The text before the first CRLF is the request line; its address is the one the name page
    // gave.
    EXPECT_EQ(location->Requests()[0].substr(0, location->Requests()[0].find("\r\n")),
              "GET /lookups/iplocation.asp?ipaddress=192.0.2.7 HTTP/1.1");
}

TEST_F(WindowEndToEndTest, FailedLocationLeavesTheStageStatusAndTheAddress) {
    // The length matches the four bytes of the body, so the reply is complete and only its status
    // marks the failure.
    Start("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbusy");
    form->sEdit1->setText("www.example.test");
    form->sEdit2->setText("typed by the user");
    form->AddHostName("earlier.example");

    // Called directly, so the exception reaches EXPECT_THROW without crossing Qt's event delivery.
    EXPECT_THROW(form->sButton1Click(), pinpost::lookup::ExchangeError);

    EXPECT_EQ(form->sStatusBar1->PanelText(), pinpost::lookup::status::kLocating);
    // The name stage had already succeeded, so its address has replaced the host name.
    EXPECT_EQ(form->sEdit1->text(), "192.0.2.7");
    EXPECT_EQ(form->sEdit2->text(), "typed by the user");
    EXPECT_EQ(form->sListBox1->Count(), 1);
}

} // namespace
