/*
 * Accepts dnstap connections and passes the sightings they carry to a background recorder. One
 * thread polls the listener and gives each accepted connection a thread running Serve, which wraps
 * the socket in a FrameStreamSocket and lets libfstrm's reader pull frames through it in Read. The
 * stream's ending, Read's result and the notDnstap flag together decide which fault is counted.
 * The counters are atomics shared by these threads, while the connection list belongs to the
 * accepting thread until the destructor has joined it. An eventfd, written once and not read back,
 * stays readable and so wakes every thread that polls it.
 */
#include "DnstapInput.h"

#include "DnstapFrame.h"
#include "Exception.h"
#include "FrameStreamSocket.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pinpost::dnstap {

namespace {

// libfstrm's destroy functions take the address of the pointer and set it to null, so the deleter
// hands over the address of its own parameter.
struct ReaderFree {
    void operator()(fstrm_reader* reader) const { fstrm_reader_destroy(&reader); }
};
struct ReaderOptionsFree {
    void operator()(fstrm_reader_options* options) const { fstrm_reader_options_destroy(&options); }
};

} // namespace

std::string DescribeCounts(const std::string& where, const DnstapCounts& counts) {
    return "dnstap " + where + ": " + std::to_string(counts.connections) + " connections (" +
           std::to_string(counts.open) + " open, " + std::to_string(counts.refused) +
           " refused as too many), " + std::to_string(counts.messages) + " messages (" +
           std::to_string(counts.unreadable) + " unreadable), " + std::to_string(counts.sightings) +
           " sightings, " + std::to_string(counts.dropped) +
           " dropped (store behind); closed: " + std::to_string(counts.malformed) + " malformed, " +
           std::to_string(counts.oversized) + " oversized, " + std::to_string(counts.notDnstap) +
           " not dnstap, " + std::to_string(counts.stalled) + " stalled";
}

DnstapInput::DnstapInput(DnstapAddress address, std::shared_ptr<store::PassiveDnsStore> store,
                         DnstapLimits limits, ReportFailure report)
    : m_address(std::move(address)), m_limits(limits),
      m_recorder(std::move(store), std::move(report), limits.mostWaiting, limits.gather) {
    m_listener = ListenForDnstap(m_address);
    m_stopFd = ::eventfd(0, EFD_CLOEXEC);
    // The destructor does not run when a constructor throws, so the listener has to be closed by
    // hand here.
    if (m_stopFd < 0) {
        ::close(m_listener);
        throw Exception("cannot make the dnstap input's stop signal: out of file descriptors");
    }
    // Accept uses the listener, the stop descriptor and the recorder at once, so the thread starts
    // after all of them exist.
    m_acceptor = std::thread([this] { Accept(); });
}

DnstapInput::~DnstapInput() {
    const std::uint64_t one = 1;
    // Readable from now on, it ends every wait of every thread.
    [[maybe_unused]] const ssize_t wrote = ::write(m_stopFd, &one, sizeof one);
    // The accepting thread is joined first: after that nobody adds to or removes from
    // m_connections, and the loop can walk it. The descriptors are closed only after the last
    // join, because connection threads poll m_stopFd until they end. The recorder, a member, is
    // destroyed after this body, when no thread can post to it any more.
    m_acceptor.join();
    for (Connection& connection : m_connections)
        connection.thread.join();
    ::close(m_listener);
    ::close(m_stopFd);
    if (m_address.isUnix)
        ::unlink(m_address.path.c_str());
}

// The counters are read one by one while the threads go on counting, so the result is not a
// picture of one instant: a message may be included before its sightings are.
DnstapCounts DnstapInput::Counts() const {
    DnstapCounts counts;
    counts.connections = m_connectionCount;
    counts.open = m_open;
    counts.refused = m_refused;
    counts.messages = m_messages;
    counts.sightings = m_sightings;
    counts.dropped = m_dropped;
    counts.unreadable = m_unreadable;
    counts.malformed = m_malformed;
    counts.oversized = m_oversized;
    counts.notDnstap = m_notDnstap;
    counts.stalled = m_stalled;
    return counts;
}

void DnstapInput::Accept() {
    for (;;) {
        pollfd watched[2] = {{m_listener, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The stop is looked at before the listener, so connections still queued are not taken up
        // once the input is stopping.
        if (watched[1].revents != 0)
            return;
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            // Out of descriptors or memory the connection stays queued and the listener
            // readable: wait a little (or for the stop) rather than spin on it.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                pollfd stop{m_stopFd, POLLIN, 0};
                ::poll(&stop, 1, 100);
            }
            continue; // else the peer left before it was accepted
        }
        // Ended connections are cleared away here, when the next one arrives, and before the limit
        // is tested. With a limit of 64 and 64 entries of which one is done, the newcomer is still
        // taken. The join is short, since done is the last thing a connection's thread sets.
        m_connections.remove_if([](Connection& connection) {
            if (!connection.done)
                return false;
            connection.thread.join();
            return true;
        });
        if (m_connections.size() >= m_limits.mostConnections) {
            ++m_refused;
            ::close(socket);
            continue;
        }
        ++m_connectionCount;
        // Raised before the thread starts: Serve lowers it at the end, and a very short connection
        // could otherwise take the unsigned count below zero.
        ++m_open;
        // A std::list keeps its elements in place, so the reference held by the thread stays valid
        // while other connections come and go.
        Connection& connection = m_connections.emplace_back();
        connection.socket = socket;
        connection.thread = std::thread([this, &connection] { Serve(connection); });
    }
}

fstrm_res DnstapInput::Read(FrameStreamSocket& stream, bool& notDnstap) {
    const std::unique_ptr<fstrm_reader_options, ReaderOptionsFree> options(
        fstrm_reader_options_init());
    fstrm_reader_options_add_content_type(options.get(), kDnstapContentType.data(),
                                          kDnstapContentType.size());
    fstrm_reader_options_set_max_frame_size(options.get(), m_limits.largestFrame);
    fstrm_rdwr* rdwr = stream.MakeRdwr();
    // The reader takes over the rdwr and destroys it along with itself on return, while the stream
    // it points to still lives in Serve.
    const std::unique_ptr<fstrm_reader, ReaderFree> reader(fstrm_reader_init(options.get(), &rdwr));

    fstrm_res result = fstrm_reader_open(reader.get());
    // The reader refuses a START for another content type (counted as a broken handshake), but
    // lets a READY that offers no dnstap through: the stream is dnstap only when both say so.
    for (const fstrm_control_type type : {FSTRM_CONTROL_READY, FSTRM_CONTROL_START}) {
        const fstrm_control* control = nullptr;
        if (result == fstrm_res_success &&
            fstrm_reader_get_control(reader.get(), type, &control) == fstrm_res_success &&
            fstrm_control_match_field_content_type(
                control, reinterpret_cast<const std::uint8_t*>(kDnstapContentType.data()),
                kDnstapContentType.size()) != fstrm_res_success) {
            notDnstap = true;
            return fstrm_res_failure;
        }
    }
    if (result == fstrm_res_success) {
        stream.HandshakeDone();
        std::vector<store::Sighting> seen;
        for (;;) {
            const std::uint8_t* data = nullptr;
            std::size_t size = 0;
            // The data lies in the reader's own buffer and is good only until the next read, so
            // each frame is dealt with fully within its turn.
            result = fstrm_reader_read(reader.get(), &data, &size);
            if (result != fstrm_res_success)
                break;
            ++m_messages;
            seen.clear();
            const FrameVerdict verdict =
                ReadDnstapFrame(std::string_view(reinterpret_cast<const char*>(data), size),
                                static_cast<UnixSeconds>(std::time(nullptr)), seen);
            // The result is still success here, so the flag alone tells Serve why the reading
            // ended.
            if (verdict == FrameVerdict::NotDnstap) {
                notDnstap = true;
                break;
            }
            // An unreadable DNS message does not end the connection; the next frame is read as
            // usual.
            if (verdict == FrameVerdict::Unreadable)
                ++m_unreadable;
            if (seen.empty())
                continue;
            // Post returns how many sightings it took: of 10 with 7 taken, 7 are counted as
            // sightings and 3 as dropped.
            const std::size_t queued = m_recorder.Post(std::span(seen));
            m_sightings += queued;
            m_dropped += seen.size() - queued;
        }
    }
    return result;
}

void DnstapInput::Serve(Connection& connection) {
    FrameStreamSocket stream(connection.socket, m_stopFd, m_limits.frameTime,
                             m_limits.largestFrame);
    bool notDnstap = false;
    const fstrm_res result = Read(stream, notDnstap);

    // A fault of the peer's is counted once, by its kind.
    switch (stream.Ending()) {
    // A fault in the stream also makes the reader fail, so the ending is asked first; judging by
    // the result alone would count a stalled or oversized stream as malformed.
    case StreamEnding::Stalled:
        ++m_stalled;
        break;
    case StreamEnding::Oversized:
        ++m_oversized;
        break;
    case StreamEnding::Cut:
        ++m_malformed;
        break;
    case StreamEnding::None:
        // The stream is sound, so the reader or the frame refused what it carried.
        if (notDnstap)
            ++m_notDnstap;
        else if (result == fstrm_res_failure)
            ++m_malformed;
        break;
    // An orderly close, the input's own stop and a socket error are not put down to the peer, so
    // no fault is counted.
    case StreamEnding::Closed:
    case StreamEnding::Stopped:
    case StreamEnding::Failed:
        break;
    }
    ::close(connection.socket);
    --m_open;
    // Must stay last: once this is set, the accepting thread may join this thread and erase the
    // connection, and the reference is then dead.
    connection.done = true;
}

} // namespace pinpost::dnstap
