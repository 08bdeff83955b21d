// The owner of a socket, as the kernel's tables give it: the listener holding a service address
// (named when pinpostd cannot bind) and the process at the other end of a loopback connection
// (refused unless it is pinpostd's own user's).

#include "SocketOwner.h"

#include "Loopback.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

namespace pinpost::http {
namespace {

sockaddr_storage V4(const char* address, std::uint16_t port) {
    sockaddr_storage storage{};
    auto& in = reinterpret_cast<sockaddr_in&>(storage);
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    inet_pton(AF_INET, address, &in.sin_addr);
    return storage;
}

sockaddr_storage V6(const char* address, std::uint16_t port) {
    sockaddr_storage storage{};
    auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port);
    inet_pton(AF_INET6, address, &in6.sin6_addr);
    return storage;
}

// Lines as a little-endian machine's kernel writes them: 127.0.80.1:8080 listening (uid 1001),
// a client 127.0.0.1:40000 connected to it (uid 1002), and a listener on [::1]:8080 (uid 1003).
const char* const kTable4 =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
    "timeout inode\n"
    "   0: 0150007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1001        "
    "0 4242 1 0000000000000000 100 0 0 10 0\n"
    "   1: 0100007F:9C40 0150007F:1F90 01 00000000:00000000 00:00000000 00000000  1002        "
    "0 4243 1 0000000000000000 20 4 30 10 -1\n"
    "   2: 0150007F:1F90 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1001        "
    "0 4244 1 0000000000000000 20 4 30 10 -1\n";
const char* const kTable6 =
    "  sl  local_address                         remote_address                        st "
    "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000001000000:1F90 00000000000000000000000000000000:0000 0A "
    "00000000:00000000 00:00000000 00000000  1003        0 4245 1 0000000000000000 100 0 0 10 "
    "0\n";

TEST(SocketOwner, FindsTheListenerAndEachEndOfAConnection) {
    if (htonl(1) == 1)
        GTEST_SKIP() << "the table above is a little-endian machine's";
    const auto any4 = V4("0.0.0.0", 0);
    EXPECT_EQ(FindSocketOwner(kTable4, V4("127.0.80.1", 8080), any4, true), 1001u);
    // The client's end: its own address local, the server's remote.
    EXPECT_EQ(FindSocketOwner(kTable4, V4("127.0.0.1", 40000), V4("127.0.80.1", 8080), false),
              1002u);
    EXPECT_EQ(FindSocketOwner(kTable4, V4("127.0.80.1", 8080), V4("127.0.0.1", 40000), false),
              1001u);
    EXPECT_EQ(FindSocketOwner(kTable6, V6("::1", 8080), V6("::", 0), true), 1003u);

    // A listener is not a connection, another port or address is not this one, and a table
    // without lines, cut short or garbled finds nothing.
    EXPECT_EQ(FindSocketOwner(kTable4, V4("127.0.80.1", 8080), any4, false), std::nullopt);
    EXPECT_EQ(FindSocketOwner(kTable4, V4("127.0.80.1", 8081), any4, true), std::nullopt);
    EXPECT_EQ(FindSocketOwner(kTable4, V4("127.0.80.2", 8080), any4, true), std::nullopt);
    EXPECT_EQ(FindSocketOwner(kTable4, V6("::1", 8080), V6("::", 0), true), std::nullopt);
    EXPECT_EQ(FindSocketOwner("", V4("127.0.80.1", 8080), any4, true), std::nullopt);
    EXPECT_EQ(FindSocketOwner("header\n   0: 0150007F:1F90 00000000:0000 0A",
                              V4("127.0.80.1", 8080), any4, true),
              std::nullopt);
    EXPECT_EQ(FindSocketOwner("header\n   0: 0150007F:1F90 00000000:0000 0A 0:0 0:0 0 -5 0 1\n",
                              V4("127.0.80.1", 8080), any4, true),
              std::nullopt);
}

TEST(SocketOwner, ReadsTheRunningKernelsTables) {
    std::uint16_t port = 0;
    const int listener = testsupport::ListenOnLoopback(port);
    ASSERT_GE(listener, 0);
    EXPECT_EQ(ListenerOwner("127.0.0.1", port), ::getuid());
    EXPECT_EQ(ListenerOwner("127.0.0.2", port), std::nullopt);

    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    const auto to = V4("127.0.0.1", port);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof(sockaddr_in)), 0);
    const int accepted = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(ConnectionPeerOwner(accepted), ::getuid());
    ::close(accepted);
    ::close(client);
    ::close(listener);
}

TEST(SocketOwner, DescribesAUserByName) {
    EXPECT_EQ(DescribeUser(0), "user root (uid 0)");
    EXPECT_EQ(DescribeUser(4000000000u), "uid 4000000000");
}

} // namespace
} // namespace pinpost::http
