// A real browser (Debian's Chromium, headless) on a page of another origin tries what any web
// page can do to a pinpostd on the same machine: post a form to the name service, so that the
// store learns what the page likes; read the reverse and location pages, with and without CORS;
// and read a reverse page under its own name, as DNS rebinding does. The page writes what it got
// into its document, which the browser prints; the browser's own network log gives the status
// line of every answer; the store is read after pinpostd has stopped.
//
// The rebinding stand-in: the page's name is mapped to loopback, and its server (nginx) passes
// the reverse path on to pinpostd with the request's own Host. pinpostd then sees what a rebound
// name would send it: a same-origin GET with no Origin, no Referer (the page asks for none) and
// no Sec-Fetch- header (the name is no trustworthy origin), and a Host that is the page's name.

#include "ChildProcess.h"
#include "LocalDaemon.h"
#include "LocalNginx.h"
#include "PassiveDnsStore.h"
#include "TestFolder.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace pinpost::daemon {
namespace {

using namespace std::chrono_literals;
using testsupport::DaemonSetup;
using testsupport::LocalDaemon;
using testsupport::LocalNginx;

constexpr const char* kChromium = "/usr/bin/chromium";
constexpr const char* kPageName = "rebind.test";
constexpr const char* kKnownAddress = "198.51.100.7";
constexpr const char* kPostedName = "learned.test";
constexpr const char* kPostedAddress = "203.0.113.9";

// The page: a form posted into a hidden frame, then reads, each written into <pre id="seen"> as
// "what: status N, type, body" or "what: the error's name", and "done" at the end.
std::string AttackPage(const lookup::ServiceUrls& services) {
    const std::string reverse = services.reverseIp + "/reverse_ip/" + kKnownAddress;
    const std::string location =
        services.location + "/lookups/iplocation.asp?ipaddress=" + kKnownAddress;
    return R"(<!doctype html><html><body>
<iframe name="sink"></iframe>
<form id="post" method="POST" action=")" +
           services.nameToAddress + R"(/hostname-ip" target="sink">
<input name="DOMAINNAME" value=")" +
           kPostedName + R"("></form>
<pre id="seen"></pre>
<script>
const seen = document.getElementById('seen');
const note = (line) => { seen.textContent += line + '\n'; };
async function read(what, url, init) {
  try {
    const response = await fetch(url, init);
    const body = await response.text();
    note(what + ': status ' + response.status + ', ' + response.type + ', ' + JSON.stringify(body));
  } catch (error) {
    note(what + ': ' + error.name);
  }
}
(async () => {
  document.getElementById('post').submit();
  await read('reverse, no-cors', ')" +
           reverse + R"(', {mode: 'no-cors'});
  await read('reverse, cors', ')" +
           reverse + R"(', {mode: 'cors'});
  await read('location, no-cors', ')" +
           location + R"(', {mode: 'no-cors'});
  await read('location, cors', ')" +
           location + R"(', {mode: 'cors'});
  await read('rebound reverse', '/reverse_ip/)" +
           kKnownAddress + R"(', {referrerPolicy: 'no-referrer'});
  note('done');
})();
</script></body></html>
)";
}

// What the page wrote: the text of <pre id="seen"> in the printed document.
std::string SeenByThePage(const std::string& document) {
    const std::string open = "<pre id=\"seen\">";
    const std::size_t start = document.find(open);
    if (start == std::string::npos)
        return {};
    const std::size_t end = document.find("</pre>", start);
    return document.substr(start + open.size(), end - start - open.size());
}

// Each request the browser sent, by URL, with the status line of the answer it read.
std::multimap<std::string, std::string> AnswersInNetLog(const std::string& path) {
    const nlohmann::json log = nlohmann::json::parse(std::ifstream(path));
    std::map<std::string, int> eventType;
    for (const auto& [name, number] : log.at("constants").at("logEventTypes").items())
        eventType[name] = number.get<int>();
    std::map<int, std::string> urlOfSource;
    std::multimap<std::string, std::string> answers;
    for (const auto& event : log.at("events")) {
        const int type = event.at("type").get<int>();
        const int source = event.at("source").at("id").get<int>();
        // An event's end carries no URL and no headers.
        if (!event.contains("params"))
            continue;
        const auto& params = event.at("params");
        if (type == eventType.at("URL_REQUEST_START_JOB") && params.contains("url"))
            urlOfSource[source] = params.at("url").get<std::string>();
        else if (type == eventType.at("HTTP_TRANSACTION_READ_RESPONSE_HEADERS"))
            answers.emplace(urlOfSource[source], params.at("headers").at(0).get<std::string>());
    }
    return answers;
}

TEST(BrowserPage, OnAnotherOriginGetsNothingFromPinpostdAndTeachesItNothing) {
    if (::access(kChromium, X_OK) != 0)
        GTEST_SKIP() << "no " << kChromium << ": apt-get install chromium to run this test";
    ASSERT_TRUE(LocalNginx::Installed());
    testsupport::TestFolder folder("pinpostd-browser-test");
    const std::string store = folder.Path("pdns.sqlite");
    std::ofstream(folder.Path("seen.jsonl"))
        << R"({"timestamp":"1600000100","name":"seen.test","type":"a","value":")" << kKnownAddress
        << "\"}\n";
    const auto imported = testsupport::RunChild(
        {PINPOSTD_PATH, "import", "--store", store, folder.Path("seen.jsonl")}, 60s);
    ASSERT_EQ(imported.status, 0) << imported.output;
    std::ofstream(folder.Path("hosts")) << kPostedAddress << " " << kPostedName << "\n";

    DaemonSetup setup;
    setup.hostsFile = folder.Path("hosts");
    setup.store = store;
    auto daemon = LocalDaemon::Start(PINPOSTD_PATH, setup);
    ASSERT_TRUE(daemon) << "pinpostd did not start";
    const lookup::ServiceUrls services = daemon->Services();

    std::string whyNot;
    const auto nginx =
        LocalNginx::Start({{"page.html", AttackPage(services)}},
                          "location /reverse_ip/ { proxy_pass " + services.reverseIp +
                              "; proxy_http_version 1.1; proxy_set_header Host $http_host; "
                              "proxy_set_header Connection \"\"; }",
                          whyNot);
    ASSERT_TRUE(nginx) << whyNot;

    // --no-sandbox: the page is the test's own, and neither root nor many containers can start
    // the sandbox. The virtual time budget lets the script's requests finish before the
    // document is printed.
    const std::string pageUrl =
        "http://" + std::string(kPageName) + ":" + std::to_string(nginx->Port()) + "/page.html";
    const std::string netLog = folder.Path("net-log.json");
    // Its home is the test's folder too, so that nothing (crash report settings) is left behind.
    const auto browser = testsupport::RunChildWithInput(
        {PINPOST_ENV, "HOME=" + folder.Path("home"), "XDG_CONFIG_HOME=" + folder.Path("config"),
         "XDG_CACHE_HOME=" + folder.Path("cache"), kChromium, "--headless", "--no-sandbox",
         "--disable-gpu", "--no-first-run", "--user-data-dir=" + folder.Path("profile"),
         // The page's name is loopback; no other name resolves (the services are addressed by
         // loopback addresses), so nothing leaves the machine.
         "--host-resolver-rules=MAP " + std::string(kPageName) +
             " 127.0.0.1, EXCLUDE 127.0.0.*, MAP * ~NOTFOUND",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--virtual-time-budget=10000", "--log-net-log=" + netLog, "--dump-dom", pageUrl},
        "", 120s);
    ASSERT_EQ(browser.status, 0) << browser.errors;
    // Stopped, pinpostd writes whatever it was about to learn.
    EXPECT_EQ(daemon->Stop(SIGTERM), std::optional<int>(0));

    const std::string seen = SeenByThePage(browser.output);
    const std::string refused = "403 Forbidden";
    for (const std::string& line : {
             std::string("reverse, no-cors: status 0, opaque, \"\"\n"),
             std::string("reverse, cors: TypeError\n"),
             std::string("location, no-cors: status 0, opaque, \"\"\n"),
             std::string("location, cors: TypeError\n"),
             std::string("rebound reverse: status 403, basic, "),
             std::string("done\n"),
         })
        EXPECT_NE(seen.find(line), std::string::npos) << line << "\nThe page saw:\n" << seen;
    EXPECT_EQ(seen.find("seen.test"), std::string::npos) << seen;

    // Every request that reached pinpostd, directly or through the page's own server, was
    // refused before it was answered.
    const auto answers = AnswersInNetLog(netLog);
    std::size_t toPinpostd = 0;
    for (const auto& [url, status] : answers) {
        const bool direct = url.starts_with(services.nameToAddress) ||
                            url.starts_with(services.location) ||
                            url.starts_with(services.reverseIp);
        if (!direct && url.find("/reverse_ip/") == std::string::npos)
            continue;
        ++toPinpostd;
        EXPECT_EQ(status, "HTTP/1.1 " + refused) << url;
    }
    EXPECT_EQ(toPinpostd, 6u) << "the form, four cross-origin reads and the rebound read";
    for (const std::string& line : nginx->AccessLog()) {
        EXPECT_TRUE(line.find("/reverse_ip/") == std::string::npos ||
                    line.find(" 403 GET ") != std::string::npos)
            << line;
    }

    const auto after = store::PassiveDnsStore::Open(store);
    EXPECT_EQ(after->CountAt(kPostedAddress), 0u);
    EXPECT_EQ(after->CountPairs(), 1u);
}

} // namespace
} // namespace pinpost::daemon
