#pragma once

#include "BackgroundRecorder.h"
#include "DnstapAddress.h"
#include "FailureReport.h"
#include "FrameStreamSocket.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace pinpost::dnstap {

struct DnstapLimits {
    std::size_t mostConnections = 64;
    std::size_t largestFrame = 256 * 1024; // two DNS messages of 64 KiB and the rest, with room
    std::chrono::milliseconds frameTime{5000};
    std::size_t mostWaiting = 65536; // pairs waiting for the store (repeats take no room)
    // How long the first sighting of a batch waits for more: a popular name is written once a
    // batch, and a resolver's answers still reach the store well within a second.
    std::chrono::milliseconds gather{200};
};

// What the input has seen since it started.
struct DnstapCounts {
    std::uint64_t connections = 0; // accepted
    std::uint64_t open = 0;
    std::uint64_t refused = 0; // closed at once: too many open
    std::uint64_t messages = 0;
    std::uint64_t sightings = 0;  // queued for the store (a repeat of a waiting pair counted)
    std::uint64_t dropped = 0;    // not queued: the queue was full
    std::uint64_t unreadable = 0; // dnstap messages whose DNS message could not be read
    // Connections closed for a fault of the peer's:
    std::uint64_t malformed = 0; // a broken handshake or frame, or cut inside a frame
    std::uint64_t oversized = 0;
    std::uint64_t notDnstap = 0; // another content type, or a frame that is no dnstap message
    std::uint64_t stalled = 0;
};

// One line for the log: "dnstap unix:/run/pinpost/dnstap.sock: 2 connections (1 open), ...".
std::string DescribeCounts(const std::string& where, const DnstapCounts& counts);

// pinpostd as a dnstap collector: accepts Frame Streams connections (the bidirectional
// handshake resolvers speak) carrying dnstap messages and records, through a bounded queue, the
// sightings in their responses (ReadDnstapFrame). Each connection has a thread of its own that
// only ever waits on its socket; a peer that breaks the protocol, sends a frame too long or no
// dnstap, or stalls inside a frame is closed alone and counted. The resolver never waits for
// the store: when the queue is full new sightings are dropped and counted.
class DnstapInput {
public:
    // Listens at `address` (ListenForDnstap) and starts accepting. Throws pinpost::Exception.
    // A store write that fails goes to `report`.
    DnstapInput(DnstapAddress address, std::shared_ptr<store::PassiveDnsStore> store,
                DnstapLimits limits = {}, ReportFailure report = nullptr);
    // Closes every connection, writes what waits for the store, and removes the Unix socket.
    ~DnstapInput();
    DnstapInput(const DnstapInput&) = delete;
    DnstapInput& operator=(const DnstapInput&) = delete;

    // Where it listens, a TCP port of 0 replaced by the port taken.
    const DnstapAddress& Address() const { return m_address; }
    DnstapCounts Counts() const;

private:
    struct Connection {
        int socket = -1;
        std::atomic<bool> done{false};
        std::thread thread;
    };

    void Accept();
    void Serve(Connection& connection);
    // Reads the stream to its end, recording what it carries; the reader is gone on return, so
    // nothing touches the socket after it.
    fstrm_res Read(FrameStreamSocket& stream, bool& notDnstap);

    DnstapAddress m_address;
    DnstapLimits m_limits;
    store::BackgroundRecorder m_recorder;
    int m_listener = -1;
    int m_stopFd = -1;

    std::list<Connection> m_connections; // touched by the accepting thread alone
    std::atomic<std::uint64_t> m_connectionCount{0}, m_open{0}, m_refused{0}, m_messages{0},
        m_sightings{0}, m_dropped{0}, m_unreadable{0}, m_malformed{0}, m_oversized{0},
        m_notDnstap{0}, m_stalled{0};

    std::thread m_acceptor; // last: starts once the rest is ready
};

} // namespace pinpost::dnstap
