// hostile_reverse_probe: what the largest reverse page the web client takes costs the window.
// Runs Search in the skinned window, through the real web client, against loopback services
// whose reverse page is as large as the client takes, full of host-name links, and prints the
// entries listed, the time the lookup took, the time of the window's next full paint and the
// process's memory.
//
//   hostile_reverse_probe [name-length [city]]
//
// name-length is the length of every host name on the page: 1 (the default) gives the most
// entries; a length of the page less 13 gives one name that fills the page. With "city", the
// location page's City cell fills a page of the same size too.

#include "ResponseReader.h"
#include "ScriptedPeer.h"
#include "SkinManager.h"
#include "TForm1.h"
#include "TsListBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <string>

using pinpost::testsupport::HttpResponse;
using pinpost::testsupport::ScriptedPeer;
using pinpost::ui::TForm1;

namespace {

const std::size_t kPageBytes = pinpost::lookup::ResponseLimits{}.maxBodyBytes;

std::string ReversePage(std::size_t nameLength) {
    // The least a link can be and still match: the most entries a page can give.
    const std::string link = "whois/" + std::string(nameLength, 'a') + "\">Whois";
    std::string page;
    page.reserve(kPageBytes);
    while (page.size() + link.size() <= kPageBytes)
        page += link;
    return page;
}

// The one location row, its city as long as the page allows.
std::string LongCityPage() {
    const std::string before = "City</td><td align=left><b>";
    const std::string after = "</b></td>\n";
    return before + std::string(kPageBytes - before.size() - after.size(), 'c') + after;
}

std::string Answer(const std::string& head, const std::string& reversePage,
                   const std::string& locationPage) {
    if (head.rfind("POST /hostname-ip ", 0) == 0)
        return HttpResponse("HTTP/1.1 200 OK",
                            "Lookup IP Address: <a href=/ip/192.0.2.7>192.0.2.7</a>\n");
    if (head.rfind("GET /lookups/iplocation.asp?", 0) == 0)
        return HttpResponse("HTTP/1.1 200 OK", locationPage);
    if (head.rfind("GET /reverse_ip/", 0) == 0)
        return HttpResponse("HTTP/1.1 200 OK", reversePage);
    return HttpResponse("HTTP/1.1 404 Not Found", "");
}

// A line of /proc/self/status, in kB.
long StatusKb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0)
            return std::stol(line.substr(key.size() + 1));
    return -1;
}

void PrintMemory(const char* when) {
    std::printf("%-22s rss %7.1f MiB   peak rss %7.1f MiB\n", when, StatusKb("VmRSS") / 1024.0,
                StatusKb("VmHWM") / 1024.0);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const std::size_t nameLength = argc > 1 ? std::stoul(argv[1]) : 1;
    const std::string page = ReversePage(nameLength);
    const std::string locationPage =
        argc > 2 && std::string(argv[2]) == "city"
            ? LongCityPage()
            : "<tr><td>City</td><td align=left><b>Testville</b></td></tr>\n";
    ScriptedPeer services(
        [&](const std::string& head) { return Answer(head, page, locationPage); });
    TForm1 form({services.BaseUrl(), services.BaseUrl(), services.BaseUrl()});
    form.FormCreate();
    form.show();
    if (!QTest::qWaitForWindowExposed(&form, 10000))
        return 1;
    QTest::qWait(100);
    std::printf("reverse page %zu bytes, names of %zu characters, skin %s\n", page.size(),
                nameLength, form.sSkinManager1->Active() ? "on" : "off");
    PrintMemory("window shown");

    form.sEdit1->setText(QStringLiteral("www.example.test"));
    QElapsedTimer timer;
    timer.start();
    form.sButton1Click();
    const qint64 lookupMs = timer.elapsed();
    timer.restart();
    QCoreApplication::processEvents();
    form.grab();
    const qint64 paintMs = timer.elapsed();
    timer.restart();
    form.grab();
    const qint64 repaintMs = timer.elapsed();

    std::printf("city %lld characters\n", static_cast<long long>(form.sEdit2->text().size()));
    std::printf("entries %d, longest shown %lld characters\n", form.sListBox1->Count(),
                form.sListBox1->Count()
                    ? static_cast<long long>(form.sListBox1->EntryText(0).size())
                    : 0LL);
    std::printf("lookup %lld ms, first paint after it %lld ms, a later paint %lld ms\n",
                static_cast<long long>(lookupMs), static_cast<long long>(paintMs),
                static_cast<long long>(repaintMs));
    PrintMemory("after the lookup");
    return 0;
}
