/*
 * Stands between a c-ares channel and the system's socket calls. The callbacks look the descriptor
 * up in m_sockets: outgoing datagrams are copied into one queue shared by the sockets, incoming
 * ones come out of a per-socket Inbox, and stream or unknown descriptors go to the plain calls.
 * Flush both empties the queue and renews the number of reads allowed, so a caller has to
 * alternate it with processing. HasUnread and MarkUnread add to its poll what an Inbox still
 * holds. Nothing here locks, so one thread at a time may use an object and its channel.
 */
#include "BatchedSockets.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

namespace pinpost::harvest {

namespace {

// Datagrams read by one recvmmsg.
constexpr std::size_t kReadAtOnce = 64;
// c-ares reads a datagram into this many bytes; a longer one is cut there, as it would be.
constexpr std::size_t kLongestDatagram = 4097;
// Datagrams sent by one sendmmsg (the system takes at most 1024).
constexpr std::size_t kSendAtOnce = 256;
// Answers waiting to be read while the harvest hands sightings on.
constexpr int kReceiveBuffer = 1 << 20;

} // namespace

// Slots from next up to count are unread; next == count means empty. The parts point into the
// slots of this same object, so an Inbox must stay where it was built, and at over 256 KiB it
// belongs on the heap.
struct BatchedSockets::Inbox {
    struct Slot {
        std::array<unsigned char, kLongestDatagram> bytes;
        sockaddr_storage from;
    };
    std::array<Slot, kReadAtOnce> slots;
    std::array<iovec, kReadAtOnce> parts;
    std::array<mmsghdr, kReadAtOnce> headers;
    std::size_t next = 0, count = 0;

    Inbox() {
        for (std::size_t i = 0; i < kReadAtOnce; ++i)
            parts[i] = iovec{slots[i].bytes.data(), slots[i].bytes.size()};
    }
    // Reads what has arrived; the count read, or -1 with errno set.
    int Fill(int fd) {
        // The headers are built anew for each read because recvmmsg writes into them: an address
        // length left from an earlier datagram would otherwise limit the room for the next one.
        for (std::size_t i = 0; i < kReadAtOnce; ++i) {
            headers[i] = mmsghdr{};
            headers[i].msg_hdr.msg_name = &slots[i].from;
            headers[i].msg_hdr.msg_namelen = sizeof slots[i].from;
            headers[i].msg_hdr.msg_iov = &parts[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
        const int got = recvmmsg(fd, headers.data(), kReadAtOnce, MSG_DONTWAIT, nullptr);
        // This forgets the previous batch, so Fill may be called only once that is used up. A
        // failed read leaves the inbox empty.
        next = 0;
        count = got > 0 ? static_cast<std::size_t>(got) : 0;
        return got;
    }
};

BatchedSockets::BatchedSockets() = default;
BatchedSockets::~BatchedSockets() = default;

void BatchedSockets::Attach(ares_channel channel) {
    // Static, so that the table stays in place for as long as a channel uses it.
    static const ares_socket_functions functions = {OpenSocket, CloseSocket, ConnectSocket,
                                                    ReceiveFrom, SendVector};
    ares_set_socket_functions(channel, &functions, this);
}

// c-ares leaves a socket it does not open itself as it comes: everything it would set is set here.
ares_socket_t BatchedSockets::OpenSocket(int domain, int type, int protocol, void* self) {
    // Non-blocking, since one slow connect or read would hold up every other query of the channel.
    const int fd = ::socket(domain, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (fd < 0)
        return ARES_SOCKET_BAD;
    const bool datagram = type == SOCK_DGRAM;
    if (datagram) {
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
    } else {
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    static_cast<BatchedSockets*>(self)->m_sockets[fd] = Socket{datagram, nullptr};
    return fd;
}

int BatchedSockets::CloseSocket(ares_socket_t fd, void* self) {
    auto& sockets = *static_cast<BatchedSockets*>(self);
    // Its waiting datagrams go with it: a socket opened later may get the same number.
    std::erase_if(sockets.m_outgoing, [fd](const Outgoing& out) { return out.fd == fd; });
    if (const auto found = sockets.m_sockets.find(fd); found != sockets.m_sockets.end()) {
        if (found->second.inbox)
            sockets.m_spareInboxes.push_back(std::move(found->second.inbox));
        sockets.m_sockets.erase(found);
    }
    return ::close(fd);
}

int BatchedSockets::ConnectSocket(ares_socket_t fd, const sockaddr* address, ares_socklen_t length,
                                  void* /*self*/) {
    return ::connect(fd, address, length);
}

ares_ssize_t BatchedSockets::SendVector(ares_socket_t fd, const iovec* parts, int count,
                                        void* self) {
    auto& sockets = *static_cast<BatchedSockets*>(self);
    const auto found = sockets.m_sockets.find(fd);
    if (found == sockets.m_sockets.end() || !found->second.datagram)
        return ::writev(fd, parts, count);
    // An offset, not a pointer, is kept because later datagrams may make the buffer reallocate.
    // With 100 bytes waiting, parts of 2 and 30 bytes become one datagram at offset 100, length
    // 32.
    const std::size_t offset = sockets.m_outgoingBytes.size();
    for (int i = 0; i < count; ++i) {
        const auto* bytes = static_cast<const unsigned char*>(parts[i].iov_base);
        sockets.m_outgoingBytes.insert(sockets.m_outgoingBytes.end(), bytes,
                                       bytes + parts[i].iov_len);
    }
    const std::size_t length = sockets.m_outgoingBytes.size() - offset;
    sockets.m_outgoing.push_back(Outgoing{fd, offset, length});
    // The whole length is reported as sent, though nothing has left yet; the bytes were copied, so
    // c-ares may reuse its own.
    return static_cast<ares_ssize_t>(length);
}

ares_ssize_t BatchedSockets::ReceiveFrom(ares_socket_t fd, void* data, std::size_t length,
                                         int flags, sockaddr* from, ares_socklen_t* fromLength,
                                         void* self) {
    auto& sockets = *static_cast<BatchedSockets*>(self);
    const auto found = sockets.m_sockets.find(fd);
    if (found == sockets.m_sockets.end() || !found->second.datagram)
        return ::recvfrom(fd, data, length, flags, from, fromLength);
    return sockets.Receive(found->second, fd, data, length, from, fromLength);
}

ares_ssize_t BatchedSockets::Receive(Socket& socket, int fd, void* data, std::size_t length,
                                     sockaddr* from, ares_socklen_t* fromLength) {
    // The allowance is shared by all sockets and checked before any inbox is touched. With 32
    // allowed and 50 datagrams read, 18 stay in the inbox for after the next Flush.
    if (m_readsLeft == 0) {
        errno = EAGAIN; // c-ares stops reading this socket, and comes back when told to
        return -1;
    }
    if (!socket.inbox) {
        if (m_spareInboxes.empty()) {
            socket.inbox = std::make_unique<Inbox>();
        } else {
            socket.inbox = std::move(m_spareInboxes.back());
            m_spareInboxes.pop_back();
        }
    }
    Inbox& inbox = *socket.inbox;
    if (inbox.next == inbox.count) {
        if (inbox.Fill(fd) < 0)
            return -1; // errno as recvmmsg left it: EAGAIN once all is read
    }
    const Inbox::Slot& slot = inbox.slots[inbox.next];
    const mmsghdr& header = inbox.headers[inbox.next];
    ++inbox.next;
    --m_readsLeft;
    // A datagram longer than the caller's buffer loses its tail, as with recvfrom: next has
    // already moved past it.
    const std::size_t got = std::min<std::size_t>(header.msg_len, length);
    std::memcpy(data, slot.bytes.data(), got);
    if (from != nullptr && fromLength != nullptr) {
        // As recvfrom does, this copies no more address than fits but reports its full length.
        const auto fromGot = std::min<ares_socklen_t>(*fromLength, header.msg_hdr.msg_namelen);
        std::memcpy(from, &slot.from, fromGot);
        *fromLength = header.msg_hdr.msg_namelen;
    }
    return static_cast<ares_ssize_t>(got);
}

bool BatchedSockets::HasUnread() const {
    return std::any_of(
        m_sockets.begin(), m_sockets.end(),
        [](const auto& entry) {
            const Inbox* inbox = entry.second.inbox.get();
            return inbox && inbox->next < inbox->count;
        });
}

// Entries that poll already marked are skipped, so the caller can add the result to poll's own
// count without counting a socket twice.
int BatchedSockets::MarkUnread(std::vector<pollfd>& entries) const {
    int marked = 0;
    for (pollfd& entry : entries) {
        const auto found = m_sockets.find(entry.fd);
        if (found == m_sockets.end() || (entry.revents & POLLIN))
            continue;
        const Inbox* inbox = found->second.inbox.get();
        if (inbox && inbox->next < inbox->count) {
            entry.revents |= POLLIN;
            ++marked;
        }
    }
    return marked;
}

void BatchedSockets::Flush() {
    // Renewed even when nothing waits to be sent; otherwise a spent allowance would stop all
    // datagram reads for good. A new ReadAtMost value takes effect here.
    m_readsLeft = m_readsBetweenSends;
    std::array<iovec, kSendAtOnce> parts;
    std::array<mmsghdr, kSendAtOnce> headers;
    std::size_t first = 0;
    while (first < m_outgoing.size()) {
        // The datagrams in a row for one socket (most often all of them).
        const int fd = m_outgoing[first].fd;
        std::size_t count = 0;
        // Queue order is kept: 600 datagrams for one socket go as 256, 256 and 88, and sockets A,
        // A, B, A make three runs.
        while (count < kSendAtOnce && first + count < m_outgoing.size() &&
               m_outgoing[first + count].fd == fd) {
            const Outgoing& out = m_outgoing[first + count];
            // These pointers hold because nothing is appended to the buffer before the sends are
            // done. No address is set: each datagram goes to the peer its socket was connected to.
            parts[count] = iovec{m_outgoingBytes.data() + out.offset, out.length};
            headers[count] = mmsghdr{};
            headers[count].msg_hdr.msg_iov = &parts[count];
            headers[count].msg_hdr.msg_iovlen = 1;
            ++count;
        }
        std::size_t done = 0;
        while (done < count) {
            const int sent = sendmmsg(fd, headers.data() + done,
                                      static_cast<unsigned>(count - done), MSG_DONTWAIT);
            // sendmmsg fails only when its first datagram does; otherwise it returns how many
            // went. If the fourth of ten cannot go, one call gives 3, the next fails and skips it,
            // and a third sends the other six.
            if (sent < 0) {
                if (errno == EINTR)
                    continue;
                // Dropped, as if lost on the way: the query's time-out asks it again.
                ++done;
                continue;
            }
            done += static_cast<std::size_t>(sent);
        }
        first += count;
    }
    // Both are cleared together, as the entries hold offsets into the bytes.
    m_outgoing.clear();
    m_outgoingBytes.clear();
}

} // namespace pinpost::harvest
