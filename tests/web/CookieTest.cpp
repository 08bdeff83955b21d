/*
 * Checks which cookies a CookieStore keeps from a response head and which it sends back. The store
 * tests follow one path: HeadWith builds a head, TakeFromHead reads it for the request made by At
 * at the fixed time kNow, and HeaderFor gives the Cookie value for the same or another request.
 * Each test has its own store, whose contents carry over from one TakeFromHead to the next.
 * Set-Cookie and Set-Cookie2 follow different rules and are both covered. ParseSetCookie2 and
 * ParseCookieDate are also called directly.
 */
#include "Cookie.h"

#include "CookieStore.h"

#include <gtest/gtest.h>
#include <optional>

namespace pinpost::lookup {
namespace {

using std::chrono::system_clock;

// A fixed instant in place of the real clock, so the cases keep their outcome whenever they run:
// 1970 lies behind it and 2100 ahead.
const system_clock::time_point kNow = system_clock::from_time_t(1'800'000'000); // 2027

// Keeps the fields in the given order, which matters where a later field takes over the cookie of
// an earlier one.
ResponseHead HeadWith(std::vector<HeaderField> fields) {
    ResponseHead head;
    head.statusCode = 200;
    head.fields = std::move(fields);
    return head;
}

// The default port 80 decides the Version2PortNotListed case: its list "81,8080" does not contain
// 80.
CookieRequest At(const char* host, const char* path = "/page", std::uint16_t port = 80) {
    return CookieRequest{host, port, path};
}

struct RefusalCase {
    const char* name;
    const char* header; // "Set-cookie" or "Set-cookie2"
    const char* value;
    // Serves both as the request that received the cookie and as the one asking for it back.
    CookieRequest request;
};

class CookieRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CookieRefusalTest, IsNotStoredAndNotSent) {
    const RefusalCase& c = GetParam();
    CookieStore store;
    store.TakeFromHead(HeadWith({{c.header, c.value}}), c.request, kNow);
    // A cookie may be refused on arrival or dropped here as expired; the test accepts either, as
    // long as nothing is left in the store afterwards.
    store.RemoveExpired(kNow);
    EXPECT_EQ(store.Size(), 0u);
    EXPECT_EQ(store.HeaderFor(c.request), "");
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, CookieRefusalTest,
    ::testing::Values(
        RefusalCase{"HostGivenAsIpAddress", "Set-cookie", "id=1", At("192.0.2.7")},
        RefusalCase{"HostGivenAsIpAddressWithDomain", "Set-cookie", "id=1; domain=192.0.2.7",
                    At("192.0.2.7")},
        RefusalCase{"DomainWithoutLeadingDot", "Set-cookie", "id=1; domain=example.com",
                    At("www.example.com")},
        RefusalCase{"DomainWithoutInnerDot", "Set-cookie", "id=1; domain=.com",
                    At("www.example.com")},
        RefusalCase{"HostWithoutDot", "Set-cookie", "id=1", At("intranet")},
        RefusalCase{"ForeignDomain", "Set-cookie", "id=1; domain=.example.org",
                    At("www.example.com")},
        RefusalCase{"HostPrefixWithDot", "Set-cookie", "id=1; domain=.example.com",
                    At("a.b.example.com")},
        RefusalCase{"PathNotBeginningTheRequestPath", "Set-cookie", "id=1; path=/admin",
                    At("www.example.com", "/page")},
        RefusalCase{"ExpiredByDate", "Set-cookie", "id=1; expires=Thu, 01 Jan 1970 00:00:00 GMT",
                    At("www.example.com")},
        RefusalCase{"ExpiredByMaxAge", "Set-cookie", "id=1; Max-Age=0", At("www.example.com")},
        // The usual way to delete a cookie: a date long past.
        RefusalCase{"ExpiredBy1601Date", "Set-cookie",
                    "id=1; expires=Mon, 01 Jan 1601 00:00:00 GMT", At("www.example.com")},
        RefusalCase{"Version2WithoutVersion", "Set-cookie2", "id=1", At("www.example.com")},
        RefusalCase{"Version2PortNotListed", "Set-cookie2", "id=1; Version=1; Port=\"81,8080\"",
                    At("www.example.com")},
        RefusalCase{"Version2DomainWithoutInnerDot", "Set-cookie2", "id=1; Version=1; Domain=com",
                    At("www.example.com")},
        RefusalCase{"Version2HostPrefixWithDot", "Set-cookie2",
                    "id=1; Version=1; Domain=example.com", At("a.b.example.com")},
        RefusalCase{"Version2FromIpAddress", "Set-cookie2", "id=1; Version=1", At("192.0.2.7")}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a Domain attribute the cookie belongs to the exact host: neither a sibling nor the
// parent domain gets it.
TEST(CookieStoreTest, SendsBackToTheSameHostOnly) {
    CookieStore store;
    const CookieRequest names = At("names.example.com", "/hostname-ip");
    store.TakeFromHead(HeadWith({{"Set-Cookie", "session=abc"}}), names, kNow);
    EXPECT_EQ(store.HeaderFor(names), "session=abc");
    EXPECT_EQ(store.HeaderFor(At("location.example.com", "/lookups/iplocation.asp")), "");
    EXPECT_EQ(store.HeaderFor(At("example.com", "/x")), "");
    // The default path is the request's directory: "/" here, so any path of the host gets it.
    EXPECT_EQ(store.HeaderFor(At("names.example.com", "/other")), "session=abc");
}

// The domain has to match from a dot onwards, ignoring case. badexample.com ends in "example.com"
// too, but without the dot before it, so it gets nothing.
TEST(CookieStoreTest, DomainCookieReachesSubdomainsAndTheDomainItself) {
    CookieStore store;
    store.TakeFromHead(HeadWith({{"Set-Cookie", "a=1; Domain=.example.com; Path=/"}}),
                       At("www.example.com"), kNow);
    EXPECT_EQ(store.HeaderFor(At("example.com")), "a=1");
    EXPECT_EQ(store.HeaderFor(At("other.example.com")), "a=1");
    EXPECT_EQ(store.HeaderFor(At("EXAMPLE.COM")), "a=1");
    EXPECT_EQ(store.HeaderFor(At("badexample.com")), "");
}

// Taking over means one entry per name: a=3 replaces a=1 and leaves b=2 alone, even though they
// come from different heads.
TEST(CookieStoreTest, SameDomainAndNameTakesOver) {
    CookieStore store;
    const CookieRequest request = At("www.example.com");
    store.TakeFromHead(HeadWith({{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}}), request, kNow);
    store.TakeFromHead(HeadWith({{"Set-Cookie", "a=3"}}), request, kNow);
    EXPECT_EQ(store.HeaderFor(request), "a=3; b=2");
}

// Our request head is ASCII text: a control byte would break it and a byte above 127 would go
// out raw, so each goes out as "?", as in the form body. Such a cookie still takes over its
// namesake: the stale value is never sent again.
TEST(CookieStoreTest, BytesOutsidePrintableAsciiGoOutAsQuestionMarksAndStillTakeOver) {
    CookieStore store;
    const CookieRequest request = At("www.example.com");
    store.TakeFromHead(HeadWith({{"Set-Cookie", "id=old"}, {"Set-Cookie", "b=2"}}), request, kNow);
    store.TakeFromHead(HeadWith({{"Set-Cookie", "id=caf\xC3\xA9"}}), request, kNow);
    // The é is two bytes, C3 A9, and each becomes its own question mark, unlike in SevenBitText,
    // which sends one per character. The cookies are expected in order of name, not of arrival: id
    // came first but b is sent first.
    EXPECT_EQ(store.HeaderFor(request), "b=2; id=caf??");
    // The carriage return is what matters here: sent raw, it could end the Cookie line and let "X:
    // y" pass for a header of its own.
    store.TakeFromHead(HeadWith({{"Set-Cookie", "id=a\rX: y\x01"}}), request, kNow);
    EXPECT_EQ(store.HeaderFor(request), "b=2; id=a?X: y?");
    // The replacement covers names as well as values; 7F is a control byte although it is below
    // 128.
    store.TakeFromHead(HeadWith({{"Set-Cookie", "n\x7F=1"}}), request, kNow);
    EXPECT_EQ(store.HeaderFor(request), "b=2; id=a?X: y?; n?=1");
}

// The year 9999 and the huge Max-Age both lie beyond what a 64-bit count of nanoseconds can hold,
// about 9.2 billion seconds. They have to count as far in the future; a wrapped value could land
// in the past and drop the cookie.
TEST(CookieStoreTest, EmptySecureAndExpiredCookiesAreNotSent) {
    CookieStore store;
    const CookieRequest request = At("www.example.com");
    store.TakeFromHead(HeadWith({{"Set-Cookie", "empty="},
                                 {"Set-Cookie", "safe=1; secure"},
                                 {"Set-Cookie", "short=1; max-age=60"},
                                 {"Set-Cookie", "long=1; expires=Fri, 01-Jan-2100 00:00:00 GMT"},
                                 {"Set-Cookie", "lasting=1; expires=Fri, 31 Dec 9999 23:59:59 GMT"},
                                 {"Set-Cookie", "aged=1; Max-Age=99999999999999999"}}),
                       request, kNow);
    EXPECT_EQ(store.HeaderFor(request), "aged=1; lasting=1; long=1; short=1");
    // HeaderFor is given no time, so this call is what tells the store that 61 seconds have
    // passed. That is one more than the 60 of "short", which goes, while the others stay.
    store.RemoveExpired(kNow + std::chrono::seconds(61));
    EXPECT_EQ(store.HeaderFor(request), "aged=1; lasting=1; long=1");
}

// The last segment is cut off: a cookie set by /dir/page serves /dir/other but not /, which lies
// above that directory.
TEST(CookieStoreTest, PathDefaultsToTheRequestDirectory) {
    CookieStore store;
    store.TakeFromHead(HeadWith({{"Set-Cookie", "a=1"}}), At("www.example.com", "/dir/page"), kNow);
    EXPECT_EQ(store.HeaderFor(At("www.example.com", "/dir/other")), "a=1");
    EXPECT_EQ(store.HeaderFor(At("www.example.com", "/")), "");
}

// The quotes around value, version and port list are syntax and are not sent. On port 81 the new
// cookie is held back and "a=old" does not return in its place, because it was replaced and not
// merely hidden.
TEST(CookieStoreTest, Version2CookieWinsOverItsNamesake) {
    CookieStore store;
    const CookieRequest request = At("www.example.com", "/", 8080);
    store.TakeFromHead(HeadWith({{"Set-Cookie", "a=old"},
                                 {"Set-Cookie2", "a=\"new\"; Version=\"1\"; Port=\"80,8080\""},
                                 {"Set-Cookie", "b=2"}}),
                       request, kNow);
    EXPECT_EQ(store.HeaderFor(request), "a=new; b=2");
    // Its port list keeps it from other ports.
    EXPECT_EQ(store.HeaderFor(At("www.example.com", "/", 81)), "b=2");
}

// Under Set-Cookie2 a host without a dot is taken as lying in .local, so Domain=.local fits
// "intranet". The same host is refused under Set-Cookie, as the HostWithoutDot row shows.
TEST(CookieStoreTest, Version2HostWithoutDotCountsAsLocal) {
    CookieStore store;
    const CookieRequest request = At("intranet", "/");
    store.TakeFromHead(HeadWith({{"Set-Cookie2", "a=1; Version=1; Domain=.local"}}), request, kNow);
    EXPECT_EQ(store.HeaderFor(request), "a=1");
}

// A comma separates cookies only outside quotes, so "x,y" stays one value. Version belongs to each
// cookie singly: c=3 has none and is dropped although its neighbours have theirs.
TEST(CookieStoreTest, Version2ListOfCookiesInOneHeader) {
    CookieStore store;
    const CookieRequest request = At("www.example.com", "/");
    store.TakeFromHead(
        HeadWith({{"Set-Cookie2", "a=\"x,y\"; Version=1, b=2; Version=1; Discard, c=3"}}), request,
        kNow);
    EXPECT_EQ(store.HeaderFor(request), "a=x,y; b=2");
}

// Stops a peer from filling our memory with cookies.
TEST(CookieStoreTest, NamesPerDomainAndCookiesPerHeaderAreBounded) {
    CookieStore store;
    const CookieRequest request = At("www.example.com", "/");
    std::vector<HeaderField> fields;
    for (int i = 0; i < 80; ++i)
        fields.push_back({"Set-Cookie", "n" + std::to_string(i) + "=1"});
    store.TakeFromHead(HeadWith(fields), request, kNow);
    // Of 80 different names only 50 are kept.
    EXPECT_EQ(store.Size(), 50u);
    // A full domain still has to accept a new value for a name it holds. Otherwise the bound would
    // freeze old values in the store.
    store.TakeFromHead(HeadWith({{"Set-Cookie", "n0=updated"}}), request, kNow);
    EXPECT_EQ(store.HeaderFor(request).substr(0, 10), "n0=updated");

    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "m" + std::to_string(i) + "=1; Version=1, ";
    // This bound is per header and applies while parsing, before a store is involved: 100 cookies
    // go in and 32 come out.
    EXPECT_EQ(ParseSetCookie2(many, kNow).size(), 32u);
}

struct DateCase {
    const char* text;
    // The type must be signed and wider than 32 bits: 1601 gives -11644473600 and the end of 9999
    // gives 253402300799.
    std::optional<UnixSeconds> seconds; // none: not a date
};

class CookieDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(CookieDateTest, ReadsTheThreeForms) {
    EXPECT_EQ(ParseCookieDate(GetParam().text), GetParam().seconds);
}

// The first three rows are one instant in three spellings, so they share 784111777; the two-digit
// year 94 means 1994. Hyphens may also come with a four-digit year. An hour of 25 makes the whole
// date invalid and does not roll over into the next day.
INSTANTIATE_TEST_SUITE_P(Dates, CookieDateTest,
                         ::testing::Values(DateCase{"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
                                           DateCase{"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
                                           DateCase{"Sun Nov  6 08:49:37 1994", 784111777},
                                           DateCase{"Thu, 01-Jan-2037 00:00:00 GMT", 2114380800},
                                           DateCase{"Fri, 31 Dec 9999 23:59:59 GMT", 253402300799},
                                           DateCase{"Mon, 01 Jan 1601 00:00:00 GMT", -11644473600},
                                           DateCase{"tomorrow", std::nullopt},
                                           DateCase{"Sun, 06 Nov 1994 25:00:00 GMT",
                                                    std::nullopt}));

} // namespace
} // namespace pinpost::lookup
