// The dnstap input on its sockets: resolvers' streams written by libfstrm's own writer, and a
// table of broken and hostile peers, each closed alone and counted.

#include "DnstapInput.h"

#include "DnstapBytes.h"
#include "DnstapFrame.h"
#include "Exception.h"
#include "PassiveDnsStore.h"
#include "TestFolder.h"

#include <filesystem>
#include <fstrm.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace pinpost::dnstap {
namespace {

using namespace std::chrono_literals;
using namespace testbytes;

constexpr int kClientResponse = 6;

// Names are passed without the final dot, which is added here because the zone file form needs it
// to make a name absolute.
std::string AnswerFor(const std::string& name, const std::string& address) {
    return DnstapMessage(kClientResponse,
                         DnsResponse(name + ".", "A", {name + ". 60 IN A " + address}));
}

// A resolver's side as libfstrm writes it: the bidirectional handshake, data frames, STOP.
class FstrmWriter {
public:
    // Only prepares the writer; the connection and the handshake wait for Open. The options are
    // needed just for the init call, so they are destroyed at once.
    explicit FstrmWriter(const DnstapAddress& address) {
        fstrm_writer_options* options = fstrm_writer_options_init();
        fstrm_writer_options_add_content_type(options, kDnstapContentType.data(),
                                              kDnstapContentType.size());
        if (address.isUnix) {
            fstrm_unix_writer_options* unix = fstrm_unix_writer_options_init();
            fstrm_unix_writer_options_set_socket_path(unix, address.path.c_str());
            m_writer = fstrm_unix_writer_init(unix, options);
            fstrm_unix_writer_options_destroy(&unix);
        } else {
            // The address must come from the running input and not from the text given to Start,
            // since a requested port 0 is no port to connect to.
            fstrm_tcp_writer_options* tcp = fstrm_tcp_writer_options_init();
            fstrm_tcp_writer_options_set_socket_address(tcp, address.host.c_str());
            fstrm_tcp_writer_options_set_socket_port(tcp, std::to_string(address.port).c_str());
            m_writer = fstrm_tcp_writer_init(tcp, options);
            fstrm_tcp_writer_options_destroy(&tcp);
        }
        fstrm_writer_options_destroy(&options);
    }
    // Destroying the writer also closes a stream that is still open, so tests may leave out Close.
    ~FstrmWriter() { fstrm_writer_destroy(&m_writer); }
    bool Open() { return fstrm_writer_open(m_writer) == fstrm_res_success; }
    bool Write(const std::string& payload) {
        // Success means that libfstrm wrote the frame, not that the input has stored it; tests
        // wait for the store separately.
        return fstrm_writer_write(m_writer, payload.data(), payload.size()) == fstrm_res_success;
    }
    bool Close() { return fstrm_writer_close(m_writer) == fstrm_res_success; }

private:
    fstrm_writer* m_writer = nullptr;
};

// A peer that writes the bytes it is given, whole or one at a time, and reads what comes back.
class RawPeer {
public:
    explicit RawPeer(const std::string& path) {
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        // Copies at most 107 characters into the zeroed field, so the path stays terminated.
        path.copy(where.sun_path, sizeof where.sun_path - 1);
        // A constructor can't report failure through a return value, so the result is kept for
        // Connected.
        m_connected =
            ::connect(m_socket, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
    }
    ~RawPeer() { ::close(m_socket); }
    bool Connected() const { return m_connected; }

    // With five bytes this makes one send of five or five sends of one. Empty input sends nothing
    // in either mode, since the loop ends before a step of zero matters.
    void Send(const std::string& bytes, bool oneByteAtATime) {
        const std::size_t step = oneByteAtATime ? 1 : bytes.size();
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the test program.
        for (std::size_t at = 0; at < bytes.size(); at += step)
            if (::send(m_socket, bytes.data() + at, std::min(step, bytes.size() - at),
                       MSG_NOSIGNAL) < 0)
                return; // closed already: what follows is not needed
    }
    // Closes only the sending direction, so the input sees the end of the stream while
    // ReadUntilClosed can still read its reply.
    void FinishSending() { ::shutdown(m_socket, SHUT_WR); }

    // Everything the input sends until it closes the connection; nothing when it has not closed
    // within `timeout`.
    std::optional<std::string> ReadUntilClosed(std::chrono::milliseconds timeout) {
        std::string got;
        // The deadline is fixed once, so a peer that keeps sending small pieces can't extend the
        // wait.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd watched{m_socket, POLLIN, 0};
            // No time left, a timeout and a poll error all count as not closed.
            if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char buffer[4096];
            const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
            // Zero is an orderly close. An error also counts as closed, because a connection
            // closed with unread bytes can show up here as a reset.
            if (n <= 0)
                return got;
            got.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    int m_socket = -1;
    bool m_connected = false;
};

class DnstapInputTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the input declared last ends before the store
    // pointer and this folder go.
    testsupport::TestFolder m_folder{"dnstap-input-test"};
    std::shared_ptr<store::PassiveDnsStore> m_store =
        store::PassiveDnsStore::Open(m_folder.Path("pdns.sqlite"));

    // Separate from the fixture's construction so that each test can choose its address and limits
    // first.
    void Start(const std::string& where, DnstapLimits limits = {}) {
        m_input = std::make_unique<DnstapInput>(ParseDnstapAddress(where), m_store, limits);
    }
    // A Unix socket's path is short (108 bytes): a folder of its own under /tmp.
    std::string SocketPath() const { return m_socketFolder + "/dnstap.sock"; }
    void TearDown() override { std::filesystem::remove_all(m_socketFolder); }

    // The names at `address`, once the recorder has written `expected` of them (bounded wait).
    std::vector<std::string> NamesAt(const std::string& address, std::size_t expected = 1) {
        // Recording runs apart from the sockets, so a finished write doesn't mean a stored name.
        // This polls up to 100 times, 20 ms apart, about two seconds, and then returns what is
        // there for the caller's comparison to judge.
        std::vector<std::string> names;
        for (int i = 0; i < 100; ++i) {
            names = m_store->NamesAt(address, 100);
            if (names.size() >= expected)
                break;
            std::this_thread::sleep_for(20ms);
        }
        return names;
    }

    std::string m_socketFolder = [] {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/pinpost-dnstap-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    // Tests that check what happens at the end reset this pointer, which runs the input's
    // destructor before their last checks.
    std::unique_ptr<DnstapInput> m_input;
};

TEST_F(DnstapInputTest, AResolversStreamOverAUnixSocketIsRecorded) {
    Start("unix:" + SocketPath());
    FstrmWriter writer(m_input->Address());
    ASSERT_TRUE(writer.Open());
    EXPECT_TRUE(writer.Write(AnswerFor("www.example", "192.0.2.1")));
    EXPECT_TRUE(writer.Write(AnswerFor("Mail.Example", "192.0.2.1")));
    EXPECT_TRUE(writer.Close()); // STOP, answered by FINISH
    const auto names = NamesAt("192.0.2.1", 2);
    // Both messages carry the same response time, so the comparison goes through a set and relies
    // on no order. Mail.Example has to arrive folded to lower case.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"www.example", "mail.example"}));
    const DnstapCounts counts = m_input->Counts();
    EXPECT_EQ(counts.connections, 1u);
    EXPECT_EQ(counts.messages, 2u);
    EXPECT_EQ(counts.sightings, 2u);
}

TEST_F(DnstapInputTest, AResolversStreamOverLoopbackTcpIsRecorded) {
    // Port 0 lets the system pick a free one, so the test can't collide with another service.
    Start("tcp:127.0.0.1:0");
    // Address must report the port that was really bound, as the writer connects to it.
    ASSERT_NE(m_input->Address().port, 0);
    FstrmWriter writer(m_input->Address());
    ASSERT_TRUE(writer.Open());
    EXPECT_TRUE(writer.Write(AnswerFor("tcp.example", "198.51.100.1")));
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(NamesAt("198.51.100.1"), std::vector<std::string>{"tcp.example"});
}

TEST_F(DnstapInputTest, TheHandshakeIsAnsweredAndStopIsFinished) {
    Start("unix:" + SocketPath());
    // The second round splits length fields and frames over many small writes, so the input has to
    // gather partial data; both rounds must end alike.
    for (const bool oneByteAtATime : {false, true}) {
        RawPeer peer(SocketPath());
        ASSERT_TRUE(peer.Connected());
        // The whole stream is sent without waiting for ACCEPT. READY offers two content types, and
        // the reply may name only the dnstap one.
        peer.Send(ControlFrame(kReady, {"protobuf:other", std::string(kDnstapContentType)}) +
                      ControlFrame(kStart, {std::string(kDnstapContentType)}) +
                      DataFrame(AnswerFor("bytes.example", "203.0.113.1")) + ControlFrame(kStop),
                  oneByteAtATime);
        const auto answered = peer.ReadUntilClosed(3s);
        ASSERT_TRUE(answered) << "the input did not close after FINISH";
        // An exact comparison: one ACCEPT, one FINISH and nothing else before the close.
        EXPECT_EQ(*answered,
                  ControlFrame(kAccept, {std::string(kDnstapContentType)}) + ControlFrame(kFinish));
    }
    // Both rounds send the same pair, so one name is stored although two messages are counted.
    EXPECT_EQ(NamesAt("203.0.113.1"), std::vector<std::string>{"bytes.example"});
    const DnstapCounts counts = m_input->Counts();
    EXPECT_EQ(counts.messages, 2u);
    EXPECT_EQ(counts.malformed + counts.oversized + counts.notDnstap + counts.stalled, 0u);
}

// One way for a peer to misbehave, with the single count it must raise.
struct HostileCase {
    const char* name;
    std::string bytes;
    bool finishSending; // the peer closes its side after the bytes
    // A pointer to a member of DnstapCounts, so one test body can check a different count for each
    // row.
    std::uint64_t DnstapCounts::*counted;
};

void PrintTo(const HostileCase& hostile, std::ostream* out) {
    *out << hostile.name;
}

// READY and START go out together without waiting for the ACCEPT between them, so rows can append
// their broken part directly.
std::string Handshake() {
    const std::string type(kDnstapContentType);
    return ControlFrame(kReady, {type}) + ControlFrame(kStart, {type});
}

// Two rows send the same bytes, a frame length of 200 and only ten bytes of it. The one that stays
// connected must count as stalled, the one that closes its side as malformed. The oversized row
// sends only the length 100,000, over the limit of 4096 set in the test, so it must be refused on
// the length alone. Half a length field, the first two bytes of 00 00 00 c8, has to count as a
// stall too.
std::vector<HostileCase> HostileCases() {
    return {
        {"DataBeforeTheHandshake", DataFrame(AnswerFor("early.example", "192.0.2.99")), false,
         &DnstapCounts::malformed},
        {"ReadyForAnotherContentTypeOnly",
         ControlFrame(kReady, {"protobuf:other.Thing"}) + ControlFrame(kStart), false,
         &DnstapCounts::notDnstap},
        {"StartForAnotherContentType",
         ControlFrame(kReady, {"protobuf:other.Thing", std::string(kDnstapContentType)}) +
             ControlFrame(kStart, {"protobuf:other.Thing"}),
         false, &DnstapCounts::malformed},
        {"StartWithoutReady", ControlFrame(kStart, {std::string(kDnstapContentType)}), false,
         &DnstapCounts::malformed},
        {"AnUnknownControlFrame", BigEndian32(0) + BigEndian32(4) + BigEndian32(0x99), false,
         &DnstapCounts::malformed},
        {"AControlFrameClaimingAMegabyte", BigEndian32(0) + BigEndian32(1 << 20), false,
         &DnstapCounts::malformed},
        {"AFrameThatIsNoDnstap",
         Handshake() + DataFrame(std::string("\xff\xff\xff\xff not protobuf", 17)), false,
         &DnstapCounts::notDnstap},
        {"AFrameLongerThanTheLargest", Handshake() + BigEndian32(100'000), false,
         &DnstapCounts::oversized},
        {"StallsInsideAFrame", Handshake() + BigEndian32(200) + std::string(10, 'x'), false,
         &DnstapCounts::stalled},
        {"StallsInsideAFrameLength", Handshake() + BigEndian32(200).substr(0, 2), false,
         &DnstapCounts::stalled},
        {"SilentAfterConnecting", "", false, &DnstapCounts::stalled},
        {"StallsInTheHandshake", ControlFrame(kReady, {std::string(kDnstapContentType)}), false,
         &DnstapCounts::stalled},
        {"CutInsideAFrame", Handshake() + BigEndian32(200) + std::string(10, 'x'), true,
         &DnstapCounts::malformed},
    };
}

class DnstapHostilePeers : public DnstapInputTest,
                           public ::testing::WithParamInterface<HostileCase> {};

// Each row runs twice against one input, whole and byte by byte, while a well-behaved resolver
// stays connected to show that closing one peer doesn't touch another.
TEST_P(DnstapHostilePeers, CloseOnlyTheirOwnConnectionAndAreCounted) {
    DnstapLimits limits;
    // Short enough that the rows which stall are closed well within the three seconds that
    // ReadUntilClosed allows.
    limits.frameTime = 300ms;
    limits.largestFrame = 4096;
    Start("unix:" + SocketPath(), limits);
    // A resolver already connected, which must go on being heard.
    FstrmWriter resolver(m_input->Address());
    // Open returns after the handshake, so this connection then sits idle between frames. In the
    // rows that stall it stays quiet for longer than frameTime and still must not be closed.
    ASSERT_TRUE(resolver.Open());

    const HostileCase& hostile = GetParam();
    // Grows by one in each round because the counts of the input add up over its life.
    std::uint64_t expected = 0;
    for (const bool oneByteAtATime : {false, true}) {
        RawPeer peer(SocketPath());
        ASSERT_TRUE(peer.Connected());
        // The input may close before the last byte is sent; Send then stops, which is no failure
        // here.
        peer.Send(hostile.bytes, oneByteAtATime);
        if (hostile.finishSending)
            peer.FinishSending();
        // Tests only that the close came: an empty reply is still a value, and only a timeout
        // gives none.
        EXPECT_TRUE(peer.ReadUntilClosed(3s)) << "the input did not close the connection";
        ++expected;
        // The count is made as the connection's thread ends, just after the close.
        for (int i = 0; i < 100 && m_input->Counts().*hostile.counted < expected; ++i)
            std::this_thread::sleep_for(10ms);
        // Taken once, so that both checks below judge the same numbers.
        const DnstapCounts counts = m_input->Counts();
        EXPECT_EQ(counts.*hostile.counted, expected) << (oneByteAtATime ? "byte by byte" : "whole");
        // The four failure counts together equal the number of bad peers, so no peer is counted
        // under two of them and the resolver under none.
        EXPECT_EQ(counts.malformed + counts.oversized + counts.notDnstap + counts.stalled,
                  expected);
    }
    // This address occurs only in the row that sends data before the handshake; that answer must
    // not reach the store.
    EXPECT_TRUE(m_store->NamesAt("192.0.2.99", 10).empty());
    EXPECT_TRUE(resolver.Write(AnswerFor("still.example", "192.0.2.2")));
    EXPECT_EQ(NamesAt("192.0.2.2"), std::vector<std::string>{"still.example"});
}

// The row names become test names and must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, DnstapHostilePeers, ::testing::ValuesIn(HostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DnstapInputTest, ConnectionsPastTheMostAreRefusedAndCounted) {
    DnstapLimits limits;
    limits.mostConnections = 2;
    Start("unix:" + SocketPath(), limits);
    FstrmWriter first(m_input->Address()), second(m_input->Address());
    // Each Open completes a handshake, so both places are taken before the third peer connects.
    ASSERT_TRUE(first.Open());
    ASSERT_TRUE(second.Open());
    RawPeer third(SocketPath());
    // The third peer sends nothing and only waits to be closed.
    EXPECT_TRUE(third.ReadUntilClosed(3s));
    // Read without a wait, so the refusal has to be counted before the connection is closed.
    EXPECT_EQ(m_input->Counts().refused, 1u);
    // An accepted connection must still work after the refusal.
    EXPECT_TRUE(first.Write(AnswerFor("first.example", "192.0.2.3")));
    EXPECT_EQ(NamesAt("192.0.2.3"), std::vector<std::string>{"first.example"});
}

// When the queue is full the input must lose pairs and not slow the sender; every pair has to end
// up in one of two counts.
TEST_F(DnstapInputTest, AFullQueueDropsAndCountsWithoutHoldingTheResolver) {
    DnstapLimits limits;
    limits.mostWaiting = 1;
    Start("unix:" + SocketPath(), limits);
    FstrmWriter writer(m_input->Address());
    ASSERT_TRUE(writer.Open());
    // A queue of one pair: a burst of 200 distinct pairs overflows it while the writer commits.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(writer.Write(AnswerFor("n" + std::to_string(i) + ".example", "192.0.2.4")));
    // Close waits for the FINISH that answers STOP, so all 200 frames have been sent by now,
    // though pairs may still be waiting to be written.
    ASSERT_TRUE(writer.Close());
    // Waits up to about a second for every pair to be counted as either recorded or dropped.
    for (int i = 0; i < 100 && m_input->Counts().sightings + m_input->Counts().dropped < 200; ++i)
        std::this_thread::sleep_for(10ms);
    const DnstapCounts counts = m_input->Counts();
    EXPECT_EQ(counts.sightings + counts.dropped, 200u);
    // Without a drop the test would not have reached the full queue at all.
    EXPECT_GT(counts.dropped, 0u);
    m_input.reset(); // what was queued is written before it ends
    // All 200 names differ, so each recorded sighting is a name of its own and the store's count
    // can be compared directly.
    EXPECT_EQ(m_store->CountAt("192.0.2.4"), counts.sightings);
}

TEST_F(DnstapInputTest, TheUnixSocketIsRemovedWhenTheInputEnds) {
    Start("unix:" + SocketPath());
    // Checked without a wait: the socket has to exist as soon as the constructor returns.
    EXPECT_TRUE(std::filesystem::exists(SocketPath()));
    // The destructor has to remove the socket file itself; TearDown deletes the folder only after
    // this test's checks.
    m_input.reset();
    EXPECT_FALSE(std::filesystem::exists(SocketPath()));
}

TEST(DnstapAddressTest, FormsAndRefusals) {
    // Parsing and formatting must give back the same text, including the brackets that keep an
    // IPv6 address apart from its port.
    EXPECT_EQ(FormatDnstapAddress(ParseDnstapAddress("unix:/run/dnstap.sock")),
              "unix:/run/dnstap.sock");
    EXPECT_EQ(FormatDnstapAddress(ParseDnstapAddress("tcp:127.0.0.1:6000")), "tcp:127.0.0.1:6000");
    EXPECT_EQ(FormatDnstapAddress(ParseDnstapAddress("tcp:[::1]:6000")), "tcp:[::1]:6000");
    for (const char* bad :
         {"", "unix:", "/run/dnstap.sock", "tcp:127.0.0.1", "tcp:127.0.0.1:x",
          "tcp:127.0.0.1:70000", "tcp:192.0.2.1:6000", "tcp:localhost:6000", "udp:127.0.0.1:6000"})
        EXPECT_THROW(ParseDnstapAddress(bad), Exception) << bad;
}

} // namespace
} // namespace pinpost::dnstap
