/*
 * Pins the numbers and texts under which socket and resolver failures are reported: errno values
 * and c-ares results are mapped to Winsock numbers, and SocketFailure turns such a number into a
 * message.
 */
#include "SocketErrors.h"

#include <ares.h>
#include <cerrno>
#include <gtest/gtest.h>

namespace pinpost::lookup {
namespace {

TEST(SocketErrorsTest, SystemErrorsTakeTheNumbersUsersKnow) {
    const std::pair<int, std::int32_t> cases[] = {
        {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060},    {ECONNRESET, 10054},    {EPIPE, 10054},
        {ENETUNREACH, 10051},  {EHOSTUNREACH, 10065}, {EADDRNOTAVAIL, 10049}, {EMFILE, 10024},
        {ECONNABORTED, 10053}, {ENETDOWN, 10050},
    };
    for (const auto& [error, number] : cases)
        EXPECT_EQ(WsaNumberFromErrno(error), number) << error;
    // An error without a counterpart must not borrow the number of another condition.
    EXPECT_EQ(WsaText(WsaNumberFromErrno(ENODATA)), "");
}

TEST(SocketErrorsTest, ResolverResultsTakeTheirOwnNumbers) {
    // Several results share a number: a timeout, a server failure and a refused connection to the
    // name server all give 11002, not the 10061 that a refused peer connection gets.
    const std::pair<int, std::int32_t> cases[] = {
        {ARES_ENOTFOUND, 11001}, {ARES_EBADNAME, 11001},     {ARES_ETIMEOUT, 11002},
        {ARES_ESERVFAIL, 11002}, {ARES_ECONNREFUSED, 11002}, {ARES_EREFUSED, 11003},
        {ARES_ENODATA, 11004},   {ARES_ENOMEM, 10055},
    };
    for (const auto& [status, number] : cases)
        EXPECT_EQ(WsaNumberFromAres(status), number) << ares_strerror(status);
}

TEST(SocketErrorsTest, MessageIsNumberLineBreakAndText) {
    EXPECT_EQ(SocketFailure(11001).Message(), "Socket Error # 11001\r\nHost not found.");
    // 11002 has no text of its own, so the message ends right after the line break.
    EXPECT_EQ(SocketFailure(11002).Message(), "Socket Error # 11002\r\n");
    EXPECT_EQ(SocketFailure(10066).Message(), "Socket Error # 10066\r\nDirectory not empty");
    EXPECT_EQ(SocketFailure(10054).SocketError(), 10054);
    EXPECT_EQ(SocketFailure(10054).StatusCode(), 0);
}

} // namespace
} // namespace pinpost::lookup
