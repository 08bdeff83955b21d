#pragma once

#include <ares.h>
#include <cstddef>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unordered_map>
#include <vector>

namespace pinpost::harvest {

// The sockets of a c-ares channel, with its UDP datagrams sent and read many to a system call.
// What c-ares sends over UDP waits until Flush, which sends each socket's waiting datagrams with
// one sendmmsg; a read takes every datagram that has arrived with one recvmmsg and hands them to
// c-ares one at a time. A harvest sends and reads hundreds of datagrams at once, and one system
// call each was most of its processor time. TCP (for truncated answers) goes straight through.
//
// A datagram the system will not send (its buffer full, the network unreachable) is dropped: the
// query is then asked again when its time is up, as when a datagram is lost on the way.
class BatchedSockets {
public:
    BatchedSockets();
    ~BatchedSockets();
    BatchedSockets(const BatchedSockets&) = delete;
    BatchedSockets& operator=(const BatchedSockets&) = delete;

    // Makes the channel open, use and close its sockets through this object, which must outlive
    // it (the channel closes its sockets when destroyed).
    void Attach(ares_channel channel);
    // Sends every datagram waiting: called before waiting for answers.
    void Flush();
    // After `most` datagrams handed to c-ares, a read says there is nothing more until the next
    // Flush: the names finished meanwhile make room for new queries, which go out while the
    // rest of the answers are read. Handed all at once, the answers to every query in flight
    // were read before any new query went out, and the server then waited for them, idle.
    void ReadAtMost(std::size_t most) { m_readsBetweenSends = most; }
    // Whether datagrams already taken from the system wait to be handed to c-ares: a poll does
    // not see them, so the caller must not wait for one.
    bool HasUnread() const;
    // Sets POLLIN on the entries of the sockets with such datagrams; gives how many it set.
    int MarkUnread(std::vector<pollfd>& entries) const;

private:
    struct Inbox;
    struct Socket {
        bool datagram = false;
        std::unique_ptr<Inbox> inbox; // datagrams read, not yet handed on
    };
    struct Outgoing {
        int fd;
        std::size_t offset, length; // in m_outgoingBytes
    };

    static ares_socket_t OpenSocket(int domain, int type, int protocol, void* self);
    static int CloseSocket(ares_socket_t fd, void* self);
    static int ConnectSocket(ares_socket_t fd, const sockaddr* address, ares_socklen_t length,
                             void* self);
    static ares_ssize_t ReceiveFrom(ares_socket_t fd, void* data, std::size_t length, int flags,
                                    sockaddr* from, ares_socklen_t* fromLength, void* self);
    static ares_ssize_t SendVector(ares_socket_t fd, const iovec* parts, int count, void* self);

    ares_ssize_t Receive(Socket& socket, int fd, void* data, std::size_t length, sockaddr* from,
                         ares_socklen_t* fromLength);

    std::unordered_map<int, Socket> m_sockets;
    std::vector<std::unique_ptr<Inbox>> m_spareInboxes;
    std::vector<Outgoing> m_outgoing;
    std::vector<unsigned char> m_outgoingBytes;
    std::size_t m_readsBetweenSends = static_cast<std::size_t>(-1);
    std::size_t m_readsLeft = static_cast<std::size_t>(-1); // until the next Flush
};

} // namespace pinpost::harvest
