#include "UrlParts.h"

#include "ExchangeError.h"

#include <gtest/gtest.h>

namespace pinpost::lookup {
namespace {

struct UrlCase {
    const char* url;
    const char* host;
    std::uint16_t port;
    const char* path;
    const char* target;
};

class UrlPartsTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlPartsTest, SplitsAsSent) {
    const UrlCase& c = GetParam();
    const UrlParts parts = SplitUrl(c.url);
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.path, c.path);
    EXPECT_EQ(parts.target, c.target);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlPartsTest,
    ::testing::Values(
        UrlCase{"http://example.com", "example.com", 80, "/", "/"},
        UrlCase{"http://Example.COM:8080/a/b", "Example.COM", 8080, "/a/b", "/a/b"},
        UrlCase{"http://h/lookups/iplocation.asp?ipaddress=", "h", 80, "/lookups/iplocation.asp",
                "/lookups/iplocation.asp?ipaddress="},
        UrlCase{"http://h/reverse_ip/", "h", 80, "/reverse_ip/", "/reverse_ip/"},
        // An empty query goes with its "?".
        UrlCase{"http://h/p?", "h", 80, "/p", "/p"},
        // Spaces, controls and non-ASCII bytes are escaped, upper-case hex, per UTF-8 byte.
        UrlCase{"http://h/lookups/iplocation.asp?ipaddress=a b", "h", 80, "/lookups/iplocation.asp",
                "/lookups/iplocation.asp?ipaddress=a%20b"},
        UrlCase{"http://h/reverse_ip/a b", "h", 80, "/reverse_ip/a%20b", "/reverse_ip/a%20b"},
        UrlCase{"http://h/r/\xC3\xA9\x01\x7F", "h", 80, "/r/%C3%A9%01%7F", "/r/%C3%A9%01%7F"},
        // A "#" stays in the query but ends the last path segment.
        UrlCase{"http://h/lookups/iplocation.asp?ipaddress=1.2.3.4#x y", "h", 80,
                "/lookups/iplocation.asp", "/lookups/iplocation.asp?ipaddress=1.2.3.4#x%20y"},
        UrlCase{"http://h/reverse_ip/1.2.3.4#frag", "h", 80, "/reverse_ip/1.2.3.4",
                "/reverse_ip/1.2.3.4"},
        UrlCase{"http://h/a#b/c", "h", 80, "/a#b/c", "/a#b/c"},
        // Nothing else is touched: no decoding, no dot segments, no merged slashes.
        UrlCase{"http://h/a/../b//c/%41?x=%zz&y=?/", "h", 80, "/a/../b//c/%41",
                "/a/../b//c/%41?x=%zz&y=?/"},
        // Backslashes are slashes, also in the authority's end.
        UrlCase{"http:\\\\h:81\\a\\b?q=\\", "h", 81, "/a/b", "/a/b?q=/"},
        // The authority ends at the first "?" when no "/" comes before it.
        UrlCase{"http://h:82?q=1", "h", 82, "/", "/?q=1"},
        // An empty port is the default one.
        UrlCase{"http://h:/p", "h", 80, "/p", "/p"}));

TEST(UrlPartsTest, PortOutsideOneTo65535FailsWithAClearMessage) {
    for (const char* port : {"http", "0", "65536", "99999999999", "-1", "8o"}) {
        SCOPED_TRACE(port);
        try {
            SplitUrl(std::string("http://h:") + port + "/reverse_ip/");
            ADD_FAILURE() << "no failure";
        } catch (const ExchangeError& error) {
            EXPECT_EQ(error.Message(),
                      std::string("The URL's port is not a number from 1 to 65535: ") + port);
            EXPECT_EQ(error.SocketError(), 0);
        }
    }
}

} // namespace
} // namespace pinpost::lookup
