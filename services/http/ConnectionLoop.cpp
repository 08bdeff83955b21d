#include "ConnectionLoop.h"

#include "ClientGroup.h"
#include "Exception.h"
#include "NextRequestReader.h"
#include "RequestFraming.h"
#include "SocketOwner.h"
#include "WorkerPool.h"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace pinpost::http {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kListenerKey = 0;
constexpr std::uint64_t kWakeKey = 1;
constexpr std::uint64_t kFirstConnectionKey = 2;
// Deadlines are checked this often, so they hold to within this much.
constexpr auto kSweepInterval = 100ms;
// After a refusal: how long and how much of what the client still sends is read and dropped.
constexpr auto kLingerTime = 1s;
constexpr std::size_t kLingerBytes = 256 * 1024;
// Out of descriptors with no idle connection to give up: accepting waits this long.
constexpr auto kAcceptPause = 100ms;
// Stopping waits at most this long for the requests under way (a resolver call is bounded
// well within it).
constexpr auto kStopGrace = 10s;
// How long a worker that has run out of requests watches for the next before it sleeps, and
// how long one that has sent a kept connection's answer watches that connection for its next
// request: about the time a client takes to read an answer and send its next request.
constexpr auto kWorkerWatch = std::chrono::microseconds(200);
constexpr auto kConnectionWatch = std::chrono::microseconds(200);
// Connections accepted in one turn, so that a burst of connects does not starve the others.
constexpr int kAcceptsPerTurn = 256;

constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr std::string_view kBusy = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                                   "Connection: close\r\n\r\n";
// The answer to another user's process (ServerLimits::ownUserOnly).
constexpr std::string_view kOtherUser =
    "HTTP/1.1 403 Forbidden (another user's pinpostd)\r\nContent-Type: text/plain\r\n"
    "Content-Length: 175\r\nConnection: close\r\n\r\n"
    "This pinpostd answers only the user it runs as. Start your own (systemctl --user start "
    "pinpostd) once the other user's has stopped; see /usr/share/doc/pinpostd/README.Debian.\n";

enum class Phase {
    Idle,      // no request under way
    Reading,   // part of a request has arrived
    Queued,    // a whole request waits for a worker
    Working,   // a worker answers the request
    Writing,   // the answer goes out
    Lingering, // after the last answer, the client's remaining bytes are dropped
};

struct Connection {
    int fd = -1;
    Peer peer;
    std::string group; // ClientGroup of the peer's address: its share of the workers
    Phase phase = Phase::Idle;
    Clock::time_point idleSince;
    Clock::time_point deadline;
    std::uint32_t watching = 0; // epoll events asked for; 0 while not in the epoll set
    std::string in;             // received and not yet answered
    std::string request;        // taken from `in`, waiting for a worker
    std::size_t counted = 0;    // of `in`, `request` and `out`, in the loop's total
    std::string out;
    std::size_t sent = 0;
    Clock::time_point stalledSince; // the client last took bytes of `out`
    std::size_t answered = 0;
    std::size_t lingered = 0;
    bool closeAfter = false;
    bool peerDone = false;  // the client shut down its sending side
    bool continued = false; // "100 Continue" was sent for the request under way
    bool probed = false;    // the answer's first byte went out ahead, to see if the client is there
};

// The requests of one client address waiting for a worker.
struct AddressWork {
    std::string group; // the client it counts in
    std::deque<std::uint64_t> waiting;
};

// What a worker hands back.
struct Done {
    std::uint64_t key = 0;
    std::string group;
    Answer answer;
    std::size_t sent = 0; // of the answer, by the worker itself
    bool rearmed = false; // the worker sent it all and watches the connection for the next one
    // Answers the worker sent whole before `answer`, to requests it read itself while it
    // watched the connection, and what it read after them that is not a whole request.
    std::size_t alsoAnswered = 0;
    std::string received;
    std::optional<Clock::time_point> receivingSince;
    bool peerDone = false;
};

// What a worker is given.
struct Work {
    std::uint64_t key = 0;
    int fd = -1;
    std::string group;
    Peer peer;
    std::string request;
    std::string received;     // read after the request, handed on with the connection
    std::size_t answered = 0; // on the connection before this request
    bool last = false;        // the connection's last answer
    bool mayKeep = false;     // the worker may send the answer and go on with the connection
    std::chrono::microseconds watch{0}; // how long it then waits for the next request
};

// Every answer starts with its status line; its first byte can go out before it is made.
constexpr char kProbe = 'H';

Peer PeerOf(const sockaddr_storage& address) {
    Peer peer;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        peer.port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        peer.port = ntohs(v6->sin6_port);
    }
    peer.ip = text;
    return peer;
}

// Sends what the socket takes now; how much went. A failed connection takes nothing more, and
// the loop meets the failure again when it sends the rest.
std::size_t SendNow(int fd, std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            sent += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return sent;
}

} // namespace

struct ConnectionLoop::State {
    // The descriptors come first, before the workers start: a loop without any of them would
    // accept nothing or never hear its workers, so the program cannot serve and must say why.
    State(int listenerFd, ServerLimits loopBounds, Responder answer)
        : listener(listenerFd), epoll(OpenEpoll(listenerFd)), wake(OpenWake(listenerFd, epoll)),
          giveWay(OpenGiveWay(listenerFd, epoll, wake)), bounds(loopBounds),
          responder(std::move(answer)), pool(loopBounds.workers, kWorkerWatch) {}

    // Closes what was made (no destructor runs for a constructor that throws) and says why.
    [[noreturn]] static void FailToStart(const char* what, std::initializer_list<int> made) {
        const int error = errno;
        for (const int fd : made)
            if (fd >= 0)
                close(fd);
        throw Exception(std::string("the connection loop cannot start: ") + what + ": " +
                        std::strerror(error));
    }

    static int OpenEpoll(int listenerFd) {
        const int flags = fcntl(listenerFd, F_GETFL);
        if (flags < 0 || fcntl(listenerFd, F_SETFL, flags | O_NONBLOCK) != 0)
            FailToStart("fcntl", {listenerFd});
        const int made = epoll_create1(EPOLL_CLOEXEC);
        if (made < 0)
            FailToStart("epoll_create1", {listenerFd});
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = kListenerKey;
        if (epoll_ctl(made, EPOLL_CTL_ADD, listenerFd, &event) != 0)
            FailToStart("epoll_ctl", {listenerFd, made});
        return made;
    }

    static int OpenWake(int listenerFd, int epollFd) {
        const int made = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (made < 0)
            FailToStart("eventfd", {listenerFd, epollFd});
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = kWakeKey;
        if (epoll_ctl(epollFd, EPOLL_CTL_ADD, made, &event) != 0)
            FailToStart("epoll_ctl", {listenerFd, epollFd, made});
        return made;
    }

    static int OpenGiveWay(int listenerFd, int epollFd, int wakeFd) {
        const int made = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (made < 0)
            FailToStart("eventfd", {listenerFd, epollFd, wakeFd});
        return made;
    }

    ~State() {
        for (auto& [key, connection] : connections)
            close(connection.fd);
        for (const int fd : {listener, epoll, wake, giveWay})
            if (fd >= 0)
                close(fd);
    }

    void Run();
    void BeginStop();
    void AcceptAll();
    bool MakeRoomFor(const std::string& group);
    bool CloseToMakeRoom(const std::string* group);
    void OnEvent(std::uint64_t key, std::uint32_t events);
    void ReadFrom(std::uint64_t key, Connection& c);
    void Advance(std::uint64_t key, Connection& c);
    void Enqueue(std::uint64_t key, Connection& c);
    void Probe(std::uint64_t key, Connection& c);
    bool Gone(const Connection& c) const;
    void Dispatch();
    void StartWork(std::uint64_t key, Connection& c);
    Done Serve(Work work);
    void HandOver(Done done, int fd);
    bool Collect();
    void TakeAnswers();
    void Flush(std::uint64_t key, Connection& c);
    void StartLingering(std::uint64_t key, Connection& c);
    void Linger(std::uint64_t key, Connection& c);
    void Watch(std::uint64_t key, Connection& c, std::uint32_t events);
    void Count(Connection& c);
    bool KeepWithinBudget(std::uint64_t key);
    void Close(std::uint64_t key);
    void Sweep();
    void SetWakeForAnswers(bool on);

    int listener;
    int epoll = -1;
    int wake = -1;
    // Readable while `wakeForAnswers` holds, so that a worker watching a connection (waiting on
    // it and on this) gives way at once. Set and cleared by the loop alone.
    int giveWay = -1;
    ServerLimits bounds;
    Responder responder;
    WorkerPool pool;
    bool poolStopped = false;
    std::atomic<bool> stopping{false};

    std::mutex answersMutex;
    std::vector<Done> answers;    // from the workers
    bool wakePending = false;     // the wake-up for `answers` is written and not yet taken
    std::atomic<int> rearming{0}; // workers between handing over an answer and watching again
    // Whether a worker that has sent its whole answer must wake the loop all the same: while
    // requests wait for a worker, or when stopping.
    std::atomic<bool> wakeForAnswers{false};

    // Waiting requests by client address, the addresses taking turns (each once in the list),
    // so that a third party of a crowded client group still comes soon; the workers each client
    // group has, for its share.
    std::unordered_map<std::string, AddressWork> waiting;
    std::deque<std::string> turns;
    std::unordered_map<std::string, std::size_t> workersByClient;
    std::size_t running = 0; // requests the workers have

    std::unordered_map<std::uint64_t, Connection> connections;
    std::unordered_map<std::string, std::size_t> perAddress; // connections by exact address
    std::unordered_map<std::string, std::size_t> perGroup;   // and by client group
    std::size_t buffered = 0; // bytes of requests held, over every connection
    std::uint64_t nextKey = kFirstConnectionKey;
    std::optional<Clock::time_point> acceptPausedUntil;
    Clock::time_point now = Clock::now();
};

void ConnectionLoop::State::Run() {
    std::array<epoll_event, 256> events{};
    auto nextSweep = now + kSweepInterval;
    std::optional<Clock::time_point> stopBy;
    for (;;) {
        if (stopping && !stopBy) {
            BeginStop();
            stopBy = now + kStopGrace;
        }
        if (stopBy && (connections.empty() || now >= *stopBy))
            return;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextSweep - now);
        const int n = epoll_wait(epoll, events.data(), static_cast<int>(events.size()),
                                 static_cast<int>(std::max<long>(wait.count() + 1, 0)));
        now = Clock::now();
        // Answers that workers sent themselves come without a wake-up; taking them first also
        // makes the connections they watch again ready for their events below.
        if (Collect())
            Dispatch();
        for (int i = 0; i < n; ++i) {
            const std::uint64_t key = events[i].data.u64;
            if (key == kListenerKey) {
                AcceptAll();
            } else if (key == kWakeKey) {
                std::uint64_t count = 0;
                [[maybe_unused]] const auto got = read(wake, &count, sizeof count);
                TakeAnswers();
            } else {
                OnEvent(key, events[i].events);
            }
        }
        if (now >= nextSweep) {
            Sweep();
            nextSweep = now + kSweepInterval;
        }
    }
}

void ConnectionLoop::State::BeginStop() {
    SetWakeForAnswers(true);
    epoll_ctl(epoll, EPOLL_CTL_DEL, listener, nullptr);
    close(listener);
    listener = -1;
    std::vector<std::uint64_t> unanswered;
    for (auto& [key, connection] : connections)
        if (connection.phase != Phase::Queued && connection.phase != Phase::Working &&
            connection.phase != Phase::Writing)
            unanswered.push_back(key);
    for (const auto key : unanswered)
        Close(key);
}

void ConnectionLoop::State::AcceptAll() {
    for (int turn = 0; turn < kAcceptsPerTurn && listener >= 0 && !acceptPausedUntil; ++turn) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&address), &length,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                if (CloseToMakeRoom(nullptr))
                    continue;
                // Level-triggered: without this the waiting connect would wake the loop at once.
                epoll_event event{};
                event.data.u64 = kListenerKey;
                epoll_ctl(epoll, EPOLL_CTL_MOD, listener, &event);
                acceptPausedUntil = now + kAcceptPause;
            }
            return;
        }
        if (bounds.ownUserOnly && ConnectionPeerOwner(fd) != getuid()) {
            [[maybe_unused]] const auto sent =
                send(fd, kOtherUser.data(), kOtherUser.size(), MSG_NOSIGNAL);
            close(fd);
            continue;
        }
        Peer peer = PeerOf(address);
        std::string group = ClientGroup(peer.ip);
        if (!MakeRoomFor(group)) {
            [[maybe_unused]] const auto sent = send(fd, kBusy.data(), kBusy.size(), MSG_NOSIGNAL);
            close(fd);
            continue;
        }
        // An answer leaves in one write; without this, a kept connection's next answer could
        // wait for the client's delayed acknowledgement of the last one.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const std::uint64_t key = nextKey++;
        Connection& c = connections[key];
        c.fd = fd;
        c.peer = std::move(peer);
        c.group = std::move(group);
        c.idleSince = now;
        c.deadline = now + bounds.idleTimeout;
        ++perAddress[c.peer.ip];
        ++perGroup[c.group];
        Watch(key, c, EPOLLIN);
    }
}

// Makes room for one more connection of client `group` by closing one if the group or the
// listener is at its bound; false when there is none to close.
bool ConnectionLoop::State::MakeRoomFor(const std::string& group) {
    const auto same = perGroup.find(group);
    if (same != perGroup.end() && same->second >= bounds.maxConnectionsPerAddress &&
        !CloseToMakeRoom(&group))
        return false;
    return connections.size() < bounds.maxConnections || CloseToMakeRoom(nullptr);
}

// Closes a connection with no request under way or one not yet whole (idle, slow or lingering),
// of client `group` or of any without one: the oldest of the address that holds the most. So
// a newcomer is let in at the cost of whoever crowds the listener, and addresses that crowd a
// machine's share cannot lock out another address of that machine. False when there is none.
bool ConnectionLoop::State::CloseToMakeRoom(const std::string* group) {
    std::optional<std::uint64_t> victim;
    std::size_t most = 0;
    Clock::time_point since = Clock::time_point::max();
    for (const auto& [key, connection] : connections) {
        if (connection.phase != Phase::Idle && connection.phase != Phase::Reading &&
            connection.phase != Phase::Lingering)
            continue;
        if (group != nullptr && connection.group != *group)
            continue;
        const std::size_t held = perAddress.at(connection.peer.ip);
        if (held > most || (held == most && connection.idleSince < since)) {
            victim = key;
            most = held;
            since = connection.idleSince;
        }
    }
    if (victim)
        Close(*victim);
    return victim.has_value();
}

void ConnectionLoop::State::OnEvent(std::uint64_t key, std::uint32_t events) {
    const auto found = connections.find(key);
    if (found == connections.end())
        return;
    Connection& c = found->second;
    switch (c.phase) {
    case Phase::Idle:
    case Phase::Reading:
        ReadFrom(key, c);
        break;
    case Phase::Writing:
        if ((events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) != 0)
            Flush(key, c);
        break;
    case Phase::Lingering:
        Linger(key, c);
        break;
    case Phase::Queued:
        // Only a hang-up is asked for while a request waits: a reset ends it unanswered, the end
        // of what the client sends is probed.
        if ((events & (EPOLLERR | EPOLLHUP)) != 0)
            Close(key);
        else if ((events & EPOLLRDHUP) != 0)
            Probe(key, c);
        break;
    case Phase::Working:
        break;
    }
}

void ConnectionLoop::State::ReadFrom(std::uint64_t key, Connection& c) {
    // One request at most is held: its head and body bounds together.
    const std::size_t cap = bounds.maxHead + bounds.maxBody;
    std::array<char, 16 * 1024> chunk; // not cleared: only what recv fills is read
    while (c.in.size() < cap && !c.peerDone) {
        const ssize_t got = recv(c.fd, chunk.data(), std::min(chunk.size(), cap - c.in.size()), 0);
        if (got > 0) {
            c.in.append(chunk.data(), static_cast<std::size_t>(got));
            if (c.phase == Phase::Idle) {
                c.phase = Phase::Reading;
                c.deadline = now + bounds.requestTimeout;
            }
            Count(c);
            if (!KeepWithinBudget(key))
                return;
        } else if (got == 0) {
            c.peerDone = true;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        } else if (errno != EINTR) {
            Close(key);
            return;
        }
    }
    Advance(key, c);
}

// Hands the first whole request of what has arrived to a worker; with none, waits for more.
void ConnectionLoop::State::Advance(std::uint64_t key, Connection& c) {
    if (c.in.empty()) {
        if (c.peerDone)
            Close(key);
        else
            Watch(key, c, EPOLLIN);
        return;
    }
    const RequestFrame frame = FrameRequest(c.in, bounds.maxHead, bounds.maxBody);
    std::string request;
    if (frame.kind == RequestFrame::Kind::Complete) {
        request = RequestToServe(c.in, frame);
        if (c.continued) {
            // Already sent: the library would otherwise put a second one before the answer.
            const std::size_t headLength = frame.headLength - (frame.length - request.size());
            request = WithoutHeader(request, headLength, "Expect");
            c.continued = false;
        }
        c.in.erase(0, frame.length);
        Count(c);
    } else if (frame.kind == RequestFrame::Kind::Overlong || c.peerDone) {
        // The library refuses what there is; nothing after it can be read as a request.
        request = std::move(c.in);
        c.in.clear();
        Count(c);
        c.closeAfter = true;
    } else {
        // The loop waits for the body, so a client that waits for leave to send it gets it
        // here, once its head has ended.
        if (frame.headLength != 0 && !c.continued &&
            ExpectsContinue(std::string_view(c.in).substr(0, frame.headLength))) {
            c.continued = true;
            [[maybe_unused]] const auto sent =
                send(c.fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL);
        }
        Watch(key, c, EPOLLIN);
        return;
    }
    c.request = std::move(request);
    Enqueue(key, c);
}

// The request waits its client's turn for a worker. Meanwhile a client that has sent all it
// will send is probed, so that a client that has gone is seen before its request costs work.
void ConnectionLoop::State::Enqueue(std::uint64_t key, Connection& c) {
    c.phase = Phase::Queued;
    Count(c);
    AddressWork& address = waiting[c.peer.ip];
    if (address.waiting.empty()) {
        address.group = c.group;
        turns.push_back(c.peer.ip);
    }
    address.waiting.push_back(key);
    if (c.peerDone)
        Probe(key, c);
    Dispatch();
    // Still waiting: only the end of what the client sends is watched for.
    const auto found = connections.find(key);
    if (found != connections.end() && found->second.phase == Phase::Queued &&
        !found->second.peerDone)
        Watch(key, found->second, EPOLLRDHUP);
}

// A client that has shut down its sending side may still read (a half-close) or may have closed
// its socket and gone. Only sending tells them apart: the system of a client that has gone
// answers with a reset. So the answer's first byte goes out now; Gone sees the reset later.
void ConnectionLoop::State::Probe(std::uint64_t key, Connection& c) {
    Watch(key, c, 0);
    if (c.probed)
        return;
    c.probed = true;
    if (send(c.fd, &kProbe, 1, MSG_NOSIGNAL) != 1)
        Close(key); // reset already, or unable to take a byte: either way, gone
}

// A reset connection reports an error and a hang-up; one whose client only finished sending
// reports neither.
bool ConnectionLoop::State::Gone(const Connection& c) const {
    pollfd state{c.fd, POLLIN, 0};
    return poll(&state, 1, 0) < 0 || (state.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

// Hands waiting requests to free workers, one client address after another, no client group
// past its share.
void ConnectionLoop::State::Dispatch() {
    const std::size_t share = std::max<std::size_t>(bounds.maxWorkersPerClient, 1);
    std::size_t passed = 0; // clients in a row that are at their share
    for (;;) {
        while (running < bounds.workers && passed < turns.size()) {
            std::string ip = std::move(turns.front());
            turns.pop_front();
            const auto found = waiting.find(ip);
            AddressWork& address = found->second;
            const auto busy = workersByClient.find(address.group);
            if (busy != workersByClient.end() && busy->second >= share) {
                turns.push_back(std::move(ip));
                ++passed;
                continue;
            }
            std::optional<std::uint64_t> next;
            while (!next && !address.waiting.empty()) {
                const std::uint64_t key = address.waiting.front();
                address.waiting.pop_front();
                const auto connection = connections.find(key);
                if (connection == connections.end() || connection->second.phase != Phase::Queued)
                    continue;
                if (Gone(connection->second))
                    Close(key);
                else
                    next = key;
            }
            if (address.waiting.empty())
                waiting.erase(found);
            else
                turns.push_back(std::move(ip));
            if (next) {
                StartWork(*next, connections.at(*next));
                passed = 0;
            }
        }
        // A worker that finishes from here on wakes the loop while requests wait; one that
        // finished before is taken now, and its worker goes to them.
        const bool left = !turns.empty();
        SetWakeForAnswers(left || stopping);
        if (!left || !Collect())
            return;
        passed = 0;
    }
}

void ConnectionLoop::State::StartWork(std::uint64_t key, Connection& c) {
    c.phase = Phase::Working;
    Watch(key, c, 0);
    ++running;
    ++workersByClient[c.group];
    Work work;
    work.key = key;
    work.fd = c.fd;
    work.group = c.group;
    work.peer = c.peer;
    work.answered = c.answered;
    work.last = c.closeAfter || stopping || c.answered + 1 >= bounds.keepAliveRequests;
    // The worker may send the answer and go on with the connection itself, sparing the loop a
    // wake-up, when the loop has nothing more to do with it: no answer byte gone ahead, no
    // "100 Continue" sent for a request under way, the connection kept. What the loop read
    // after the request (pipelined requests) goes with it.
    work.mayKeep = !c.peerDone && !c.probed && !c.continued && !work.last;
    // Only while the client's connections all fit in its share of the workers: otherwise a
    // watching worker would keep another of them waiting for its turn.
    const auto held = perGroup.find(c.group);
    if (held != perGroup.end() &&
        held->second <= std::max<std::size_t>(bounds.maxWorkersPerClient, 1))
        work.watch = kConnectionWatch;
    work.request = std::move(c.request);
    c.request = std::string();
    if (work.mayKeep) {
        work.received = std::move(c.in);
        c.in = std::string();
    }
    Count(c);
    pool.Add([this, work = std::move(work)]() mutable {
        const int fd = work.fd;
        HandOver(Serve(std::move(work)), fd);
    });
}

// On a worker: answers the request, and while the connection is kept and its answers go out
// whole, watches it for a moment for the client's next request and answers that too. The
// worker still counts in its client's share meanwhile, and gives way (leaving the connection
// and what it read to the loop) as soon as another request waits for a worker or the loop
// stops. It holds at most one request's bytes and sends every answer whole, so the memory
// budget and the loop's deadlines see all that is held.
Done ConnectionLoop::State::Serve(Work work) {
    Done done;
    done.key = work.key;
    done.group = std::move(work.group);
    const int fd = work.fd;
    NextRequestReader reader(fd, bounds.maxHead, bounds.maxBody, std::move(work.received), giveWay);
    const auto mustGiveWay = [this] { return stopping || wakeForAnswers || pool.Queued() > 0; };
    std::string request = std::move(work.request);
    std::size_t answered = work.answered;
    bool last = work.last;
    bool mayKeep = work.mayKeep;
    for (;;) {
        done.answer = responder(request, work.peer, last);
        const bool keep = mayKeep && !done.answer.close && !stopping;
        done.sent = keep ? SendNow(fd, done.answer.bytes) : 0;
        if (!keep || done.sent < done.answer.bytes.size())
            break;
        ++answered;
        auto next = reader.Next(Clock::now() + work.watch, mustGiveWay);
        if (!next) {
            // Sent whole: the loop has nothing of it to send.
            done.answer.bytes = std::string();
            done.sent = 0;
            done.received = reader.TakeReceived();
            done.receivingSince = reader.ReceivingSince();
            done.peerDone = reader.PeerDone();
            done.rearmed = done.received.empty() && !done.peerDone && !reader.Failed();
            break;
        }
        ++done.alsoAnswered;
        request = std::move(*next);
        last = stopping || answered + 1 >= bounds.keepAliveRequests;
        mayKeep = !last;
    }
    if (!done.rearmed) {
        // Read by the worker after the answer the loop takes over.
        std::string rest = reader.TakeReceived();
        if (!rest.empty()) {
            done.received = std::move(rest);
            done.receivingSince = reader.ReceivingSince();
        }
        done.peerDone = done.peerDone || reader.PeerDone();
    }
    return done;
}

void ConnectionLoop::State::HandOver(Done done, int fd) {
    const std::uint64_t key = done.key;
    const bool rearm = done.rearmed;
    bool wakeLoop = false;
    {
        const std::lock_guard<std::mutex> lock(answersMutex);
        // Counted before the loop can take the answer, so that it closes no connection (whose
        // descriptor could then be reused) until the watch below is in place.
        if (rearm)
            ++rearming;
        // One wake-up takes every answer waiting: the loop clears `wakePending` as it takes the
        // list, so an answer added after that wakes it again.
        wakeLoop = !wakePending && (!rearm || wakeForAnswers);
        wakePending = wakePending || wakeLoop;
        answers.push_back(std::move(done));
    }
    // Watched again only once the answer is handed over: the loop that hears the next request
    // finds this one done. Should the watch fail, the idle time-out closes it.
    if (rearm) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = key;
        epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
        --rearming;
    }
    if (wakeLoop) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wake, &one, sizeof one);
    }
}

// Takes the workers' answers; false when there were none.
bool ConnectionLoop::State::Collect() {
    std::vector<Done> ready;
    {
        const std::lock_guard<std::mutex> lock(answersMutex);
        ready.swap(answers);
        wakePending = false;
    }
    for (Done& done : ready) {
        const std::uint64_t key = done.key;
        Answer& answer = done.answer;
        --running;
        const auto client = workersByClient.find(done.group);
        if (--client->second == 0)
            workersByClient.erase(client);
        const auto found = connections.find(key);
        if (found == connections.end())
            continue;
        Connection& c = found->second;
        c.answered += done.alsoAnswered;
        if (done.rearmed) {
            // Sent whole by the worker, which watches the connection for the next request.
            c.watching = EPOLLIN;
            ++c.answered;
            if (stopping) {
                Close(key);
                continue;
            }
            c.phase = Phase::Idle;
            c.idleSince = now;
            c.deadline = now + bounds.idleTimeout;
            continue;
        }
        if (c.probed && !answer.bytes.starts_with(kProbe)) {
            Close(key); // what went ahead is no part of this answer
            continue;
        }
        c.in.append(done.received);
        c.peerDone = c.peerDone || done.peerDone;
        c.out = std::move(answer.bytes);
        c.sent = c.probed ? 1 : done.sent;
        c.probed = false;
        c.closeAfter = c.closeAfter || answer.close || stopping;
        ++c.answered;
        c.phase = Phase::Writing;
        c.deadline = now + bounds.writeTimeout;
        c.stalledSince = now;
        Count(c);
        Flush(key, c);
        if (!KeepWithinBudget(key) || !done.receivingSince)
            continue;
        // A request the worker began to read has had its time from its first byte on.
        const auto still = connections.find(key);
        if (still != connections.end() && still->second.phase == Phase::Reading)
            still->second.deadline =
                std::min(still->second.deadline, *done.receivingSince + bounds.requestTimeout);
    }
    return !ready.empty();
}

void ConnectionLoop::State::TakeAnswers() {
    Collect();
    Dispatch();
}

void ConnectionLoop::State::Flush(std::uint64_t key, Connection& c) {
    while (c.sent < c.out.size()) {
        const ssize_t sent = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (sent > 0) {
            c.sent += static_cast<std::size_t>(sent);
            c.stalledSince = now;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            Watch(key, c, EPOLLOUT);
            return;
        } else if (sent == 0 || errno != EINTR) {
            Close(key);
            return;
        }
    }
    c.out = std::string();
    Count(c);
    if (c.closeAfter) {
        StartLingering(key, c);
        return;
    }
    c.phase = c.in.empty() ? Phase::Idle : Phase::Reading;
    c.idleSince = now;
    c.deadline = now + (c.in.empty() ? bounds.idleTimeout : bounds.requestTimeout);
    Advance(key, c);
}

// Closing with unread request bytes in the receive buffer makes the kernel reset the
// connection, and a reset can destroy the answer before the client reads it. So the sending
// side is shut first and what still arrives is dropped, within bounds, before the close.
void ConnectionLoop::State::StartLingering(std::uint64_t key, Connection& c) {
    shutdown(c.fd, SHUT_WR);
    c.in = std::string();
    Count(c);
    if (c.peerDone || stopping) {
        Close(key);
        return;
    }
    c.phase = Phase::Lingering;
    c.deadline = now + kLingerTime;
    Watch(key, c, EPOLLIN);
    Linger(key, c);
}

void ConnectionLoop::State::Linger(std::uint64_t key, Connection& c) {
    std::array<char, 16 * 1024> sink; // not cleared: never read
    for (;;) {
        const ssize_t got = recv(c.fd, sink.data(), sink.size(), 0);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got < 0 && errno == EINTR)
            continue;
        c.lingered += got > 0 ? static_cast<std::size_t>(got) : 0;
        if (got <= 0 || c.lingered >= kLingerBytes) {
            Close(key);
            return;
        }
    }
}

// The epoll set holds a connection only while it waits for the client, so a connection whose
// request a worker answers cannot wake the loop (epoll reports a hang-up whatever is asked).
void ConnectionLoop::State::Watch(std::uint64_t key, Connection& c, std::uint32_t events) {
    if (events == c.watching)
        return;
    epoll_event event{};
    event.events = events;
    event.data.u64 = key;
    const int op = c.watching == 0 ? EPOLL_CTL_ADD : events == 0 ? EPOLL_CTL_DEL : EPOLL_CTL_MOD;
    if (epoll_ctl(epoll, op, c.fd, &event) != 0 && events != 0) {
        // Out of kernel memory or of watches: the connection would never be heard again, so
        // the next sweep closes it.
        c.deadline = now;
        return;
    }
    c.watching = events;
}

void ConnectionLoop::State::Count(Connection& c) {
    const std::size_t held = c.in.size() + c.request.size() + c.out.size();
    buffered = buffered - c.counted + held;
    c.counted = held;
}

// Past the budget, connections are closed until the total fits again: first those whose client
// has taken nothing of its answer for longest (not one whose answer came this turn), then the
// one holding most of a request not yet whole. So neither many clients each sending nearly the
// largest head, slowly, nor many that ask for large pages and never read them can add up to more
// than the budget. False when that closed `key` itself.
bool ConnectionLoop::State::KeepWithinBudget(std::uint64_t key) {
    while (buffered > bounds.maxBufferedBytes) {
        std::optional<std::uint64_t> stalled;
        Clock::time_point since = now;
        std::optional<std::uint64_t> largest;
        std::size_t most = 0;
        for (const auto& [other, connection] : connections) {
            if (connection.phase == Phase::Writing && connection.stalledSince < since) {
                stalled = other;
                since = connection.stalledSince;
            } else if (connection.phase == Phase::Reading && connection.in.size() > most) {
                largest = other;
                most = connection.in.size();
            }
        }
        if (stalled)
            largest = stalled;
        if (!largest)
            break;
        Close(*largest);
        if (*largest == key)
            return false;
    }
    return true;
}

void ConnectionLoop::State::Close(std::uint64_t key) {
    const auto found = connections.find(key);
    if (found == connections.end())
        return;
    // A worker still to watch a connection whose answer it sent: a moment, never a wait on
    // anything else.
    while (rearming != 0)
        std::this_thread::yield();
    Connection& c = found->second;
    Watch(key, c, 0);
    close(c.fd);
    buffered -= c.counted;
    const auto same = perAddress.find(c.peer.ip);
    if (same != perAddress.end() && --same->second == 0)
        perAddress.erase(same);
    const auto ofGroup = perGroup.find(c.group);
    if (ofGroup != perGroup.end() && --ofGroup->second == 0)
        perGroup.erase(ofGroup);
    connections.erase(found);
}

void ConnectionLoop::State::SetWakeForAnswers(bool on) {
    if (on == wakeForAnswers)
        return;
    wakeForAnswers = on;
    std::uint64_t count = 1;
    [[maybe_unused]] const auto done =
        on ? write(giveWay, &count, sizeof count) : read(giveWay, &count, sizeof count);
}

void ConnectionLoop::State::Sweep() {
    std::vector<std::uint64_t> expired;
    for (const auto& [key, connection] : connections)
        if (connection.phase != Phase::Queued && connection.phase != Phase::Working &&
            now >= connection.deadline)
            expired.push_back(key);
    for (const auto key : expired)
        Close(key);
    if (acceptPausedUntil && now >= *acceptPausedUntil && listener >= 0) {
        acceptPausedUntil.reset();
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = kListenerKey;
        epoll_ctl(epoll, EPOLL_CTL_MOD, listener, &event);
    }
}

ConnectionLoop::ConnectionLoop(int listener, ServerLimits limits, Responder responder)
    : m_state(std::make_unique<State>(listener, limits, std::move(responder))) {}

ConnectionLoop::~ConnectionLoop() {
    Stop();
}

void ConnectionLoop::Start() {
    m_thread = std::thread([state = m_state.get()] { state->Run(); });
}

void ConnectionLoop::Stop() {
    if (m_thread.joinable()) {
        m_state->stopping = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(m_state->wake, &one, sizeof one);
        m_thread.join();
    }
    if (!m_state->poolStopped) {
        m_state->poolStopped = true;
        m_state->pool.Shutdown();
    }
}

} // namespace pinpost::http
