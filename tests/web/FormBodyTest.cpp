/*
 * Checks the exact bytes of an outgoing request. FormBoundary makes a boundary from a local time,
 * FormBody wraps one field in it, SevenBitText reduces a value to ASCII, and SerializeRequest
 * writes the head followed by the body. The results are compared as whole strings or by length, so
 * a changed order, space or line end shows up.
 */
#include "FormBody.h"

#include "HttpRequest.h"

#include <gtest/gtest.h>

namespace pinpost::lookup {
namespace {

// The fields are padded to a fixed width: 2009-01-02 03:04:05.006 gives 01 02 09 03 04 05 006.
// That makes 15 digits after 8 dashes, so 23 characters for any date.
TEST(FormBoundaryTest, SpellsMonthDayYearTimeAndMilliseconds) {
    EXPECT_EQ(FormBoundary(LocalTime{2026, 12, 15, 13, 30, 45, 123}), "--------121526133045123");
    EXPECT_EQ(FormBoundary(LocalTime{2009, 1, 2, 3, 4, 5, 6}), "--------010209030405006");
    EXPECT_EQ(FormBoundary(LocalTime{2000, 1, 1, 0, 0, 0, 0}).size(), 23u);
}

// The multipart format puts two dashes before the boundary, so its 8 become 10 in the body, and
// two more after it on the closing line.
TEST(FormBodyTest, LaysOutOneTextField) {
    EXPECT_EQ(FormBody("--------121526133045123", "DOMAINNAME", "example.com"),
              "----------121526133045123\r\n"
              "Content-Disposition: form-data; name=\"DOMAINNAME\"\r\n"
              "\r\n"
              "example.com\r\n"
              "----------121526133045123--\r\n");
}

// With the 23-character boundary the sum is 27 for the opening line, 51 for the disposition line,
// 2 for the blank line, 2 after the value and 29 for the closing line. An empty value keeps the
// same frame.
TEST(FormBodyTest, IsOneHundredElevenBytesPlusTheValue) {
    const std::string boundary = FormBoundary(LocalTime{2026, 12, 15, 13, 30, 45, 123});
    for (const std::string& value :
         {std::string(), std::string("a"), std::string("example.com"), std::string(300, 'x')})
        EXPECT_EQ(FormBody(boundary, "DOMAINNAME", value).size(), 111 + value.size()) << value;
}

struct SevenBitCase {
    const char* input;
    const char* sent;
};

class SevenBitTest : public ::testing::TestWithParam<SevenBitCase> {};

TEST_P(SevenBitTest, SendsOneQuestionMarkPerCharacter) {
    EXPECT_EQ(SevenBitText(GetParam().input), GetParam().sent);
}

// A well-formed sequence costs one mark whatever its length, an ill-formed one costs a mark per
// byte. So E4 BE gives two here, whereas the body decoder turns a cut-off sequence into a single
// U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Texts, SevenBitTest,
    ::testing::Values(SevenBitCase{"plain ascii\t~", "plain ascii\t~"},
                      SevenBitCase{"\xE4\xBE\x8B.com", "?.com"}, // CJK, 3 bytes
                      SevenBitCase{"caf\xC3\xA9", "caf?"},       // 2 bytes
                      SevenBitCase{"\xF0\x9F\x98\x80!", "?!"},   // outside the BMP
                      SevenBitCase{"a\xFF\xC3"
                                   "b",
                                   "a??b"},                  // stray bytes
                      SevenBitCase{"\xE4\xBE", "??"},        // cut-off sequence
                      SevenBitCase{"\xED\xA0\x80", "???"})); // encoded surrogate

// Content-Length is the byte count of "xyz", and Host names the port because it is not 80. Cookie2
// goes along with Cookie; the GET test sets no cookies and expects neither.
TEST(RequestTest, PostCarriesHeadersInTheirFixedOrder) {
    HttpRequest request;
    request.method = "POST";
    request.version = "1.0";
    request.target = "/hostname-ip";
    request.host = "names.example";
    request.port = 8080;
    request.contentType = "multipart/form-data; boundary=b";
    request.hasBody = true;
    request.body = "xyz";
    request.cookies = "a=1; b=2";
    EXPECT_EQ(SerializeRequest(request),
              "POST /hostname-ip HTTP/1.0\r\n"
              "Connection: keep-alive\r\n"
              "Content-Type: multipart/form-data; boundary=b\r\n"
              "Content-Length: 3\r\n"
              "Host: names.example:8080\r\n"
              "Accept: text/html, */*\r\n"
              "Accept-Encoding: identity\r\n"
              "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.0.5) "
              "Gecko/2008120122 Firefox/3.0.5\r\n"
              "Cookie: a=1; b=2\r\n"
              "Cookie2: $Version=\"1\"\r\n"
              "\r\n"
              "xyz");
}

// Port, content type, body flag and cookies are left at their defaults, which must produce no
// trace in the head. The host keeps its capitals.
TEST(RequestTest, GetOnPortEightyHasNoPortNoTypeNoLengthNoCookies) {
    HttpRequest request;
    request.method = "GET";
    request.version = "1.1";
    request.target = "/reverse_ip/";
    request.host = "Reverse.Example";
    EXPECT_EQ(SerializeRequest(request),
              "GET /reverse_ip/ HTTP/1.1\r\n"
              "Connection: keep-alive\r\n"
              "Host: Reverse.Example\r\n"
              "Accept: text/html, */*\r\n"
              "Accept-Encoding: identity\r\n"
              "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.0.5) "
              "Gecko/2008120122 Firefox/3.0.5\r\n"
              "\r\n");
}

} // namespace
} // namespace pinpost::lookup
