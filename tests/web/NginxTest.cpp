// The client against a server nobody here wrote: Debian's nginx on a loopback port.
#include "ExchangeError.h"
#include "FixedClock.h"
#include "LocalNginx.h"
#include "ResponseReader.h"
#include "WebClient.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace pinpost::lookup {
namespace {

// One server serves the whole suite, since starting it and filling the large files is the costly
// part. The client is an ordinary member, so each test begins with a new one and with no open
// connection.
class NginxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!testsupport::LocalNginx::Installed())
            return;
        // A fixed seed gives the same bytes on each run, so a failure can be repeated.
        std::mt19937 random(7);
        // The largest body the client takes, and one byte more.
        const std::size_t largest = ResponseLimits{}.maxBodyBytes;
        s_large.reserve(largest);
        while (s_large.size() < largest)
            s_large += static_cast<char>(random() % 61 == 0 ? '\n' : 'a' + random() % 26);
        // On failure the pointer stays null and s_whyNot holds the reason, which SetUp prints.
        s_nginx = testsupport::LocalNginx::Start({{"small.html", "<html>small</html>"},
                                                  {"large.txt", s_large},
                                                  {"too-large.txt", s_large + "z"}},
                                                 "location = /moved { return 302 /elsewhere; }",
                                                 s_whyNot);
    }

    // The pointer is static and would otherwise live until the end of the process, past the suite
    // that needs it.
    static void TearDownTestSuite() { s_nginx.reset(); }

    void SetUp() override {
        // A missing nginx skips the test, but one that is installed and does not start fails it.
        // After either, GoogleTest does not run the test body, so Url and the log helpers can use
        // s_nginx without a check of their own.
        if (!testsupport::LocalNginx::Installed())
            GTEST_SKIP() << "nginx is not installed (Debian package nginx-light)";
        ASSERT_TRUE(s_nginx) << s_whyNot;
    }

    static std::string Url(const std::string& path) { return s_nginx->Url(path); }
    static std::vector<std::string> AccessLog() { return s_nginx->AccessLog(); }
    // The count covers the whole log, earlier tests included. That is why the tests note the size
    // beforehand and ask for that plus their own requests.
    static std::vector<std::string> AccessLogOf(std::size_t lines) {
        return s_nginx->AccessLogOf(lines);
    }

    static inline std::unique_ptr<testsupport::LocalNginx> s_nginx;
    static inline std::string s_whyNot;
    static inline std::string s_large;
    WebClient client{std::make_shared<testsupport::FixedClock>()};
};

// Each log line starts with a connection number and the count of requests on that connection.
// Equal numbers with counts 1 and 2 show that the second request reused the first one's
// connection.
TEST_F(NginxTest, TwoGetsShareOneConnection) {
    const std::size_t before = AccessLog().size();
    EXPECT_EQ(client.GetPage(Url("/small.html")), "<html>small</html>");
    EXPECT_EQ(client.GetPage(Url("/small.html?again")), "<html>small</html>");
    const auto log = AccessLogOf(before + 2);
    ASSERT_EQ(log.size(), before + 2);
    std::istringstream first(log[before]), second(log[before + 1]);
    std::string connection1, count1, connection2, count2;
    first >> connection1 >> count1;
    second >> connection2 >> count2;
    EXPECT_EQ(connection1, connection2);
    EXPECT_EQ(count1, "1");
    EXPECT_EQ(count2, "2");
}

TEST_F(NginxTest, LargestBodyArrivesByteExactAndOneByteMoreFails) {
    const std::string page = client.GetPage(Url("/large.txt"));
    EXPECT_EQ(page.size(), s_large.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print both large bodies.
    EXPECT_TRUE(page == s_large);
    try {
        client.GetPage(Url("/too-large.txt"));
        // Reached only if GetPage returns; without it a missing exception would pass unnoticed.
        ADD_FAILURE() << "no failure";
    } catch (const ExchangeError& error) {
        EXPECT_EQ(error.Message(), "Response body too large.");
    }
}

TEST_F(NginxTest, MissingPageFailsWithTheStatusLine) {
    const std::size_t before = AccessLog().size();
    try {
        client.GetPage(Url("/missing.html"));
        ADD_FAILURE() << "no failure";
    } catch (const ExchangeError& error) {
        EXPECT_EQ(error.Message(), "HTTP/1.1 404 Not Found");
        EXPECT_EQ(error.StatusCode(), 404);
    }
    // Its body was read, so the connection carries the next request.
    EXPECT_EQ(client.GetPage(Url("/small.html")), "<html>small</html>");
    const auto log = AccessLogOf(before + 2);
    ASSERT_EQ(log.size(), before + 2);
    // Compares the text before the first space, the connection number, of the last two log lines.
    EXPECT_EQ(log[log.size() - 2].substr(0, log[log.size() - 2].find(' ')),
              log.back().substr(0, log.back().find(' ')));
}

TEST_F(NginxTest, RedirectIsNotFollowed) {
    const std::size_t before = AccessLog().size();
    try {
        client.GetPage(Url("/moved"));
        ADD_FAILURE() << "no failure";
    } catch (const ExchangeError& error) {
        EXPECT_EQ(error.Message().substr(0, 13), "HTTP/1.1 302 ");
        EXPECT_EQ(error.StatusCode(), 302);
    }
    // A marker request: had the redirect been followed, its request would come before it.
    client.GetPage(Url("/small.html?marker"));
    const auto log = AccessLogOf(before + 2);
    ASSERT_EQ(log.size(), before + 2);
    // The log has to show /moved and directly after it the marker. A followed redirect would have
    // put a request for /elsewhere between them.
    EXPECT_NE(log[before].find("GET /moved "), std::string::npos);
    EXPECT_NE(log[before + 1].find("GET /small.html?marker "), std::string::npos);
}

} // namespace
} // namespace pinpost::lookup
