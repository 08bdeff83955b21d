/*
 * Answers DNS queries over UDP on a background thread that the constructor starts. Serve takes one
 * datagram at a time, counts it, then drops it or sends what Reply builds from the query's own
 * bytes. The counters and the stop flag are atomic because the test's thread uses them while Serve
 * runs.
 */
#include "ScriptedNameServer.h"

#include "Loopback.h"

#include <algorithm>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pinpost::testsupport {

namespace {

// The question's name in dotted form, from its labels.
std::string QuestionName(const unsigned char* query, std::size_t size) {
    std::string name;
    for (std::size_t at = 12; at < size && query[at] != 0; at += 1 + query[at]) {
        if (!name.empty())
            name += '.';
        name.append(reinterpret_cast<const char*>(query) + at + 1,
                    std::min<std::size_t>(query[at], size - at - 1));
    }
    return name;
}

} // namespace

ScriptedNameServer::ScriptedNameServer(Mode mode, std::uint32_t address, std::string silentFor)
    : m_mode(mode), m_address(address), m_silentFor(std::move(silentFor)) {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    m_port = BindLoopback(m_fd);
    if (m_port == 0)
        ADD_FAILURE() << "cannot bind a loopback UDP port";
    m_thread = std::thread([this] { Serve(); });
}

ScriptedNameServer::~ScriptedNameServer() {
    m_stop = true;
    // The thread uses m_fd until it ends, so the join has to come before the close.
    m_thread.join();
    ::close(m_fd);
}

void ScriptedNameServer::Serve() {
    while (!m_stop) {
        // The 20 ms limit lets the loop notice m_stop even when no query comes.
        pollfd entry{m_fd, POLLIN, 0};
        if (::poll(&entry, 1, 20) <= 0)
            continue;
        unsigned char query[512];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t size = ::recvfrom(m_fd, query, sizeof query, 0,
                                        reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (size < 12)
            continue;
        // Questions that then go unanswered count here as well.
        ++m_questions;
        if (!m_silentFor.empty() &&
            QuestionName(query, static_cast<std::size_t>(size)).find(m_silentFor) !=
                std::string::npos) {
            ++m_ignored;
            continue;
        }
        if (m_mode == Mode::Silent)
            continue;
        const std::string reply = Reply(query, static_cast<std::size_t>(size));
        ::sendto(m_fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
                 fromLength);
    }
}

std::string ScriptedNameServer::Reply(const unsigned char* query, std::size_t size) const {
    // The question: a name of labels ending in an empty one, then type and class.
    std::size_t end = 12;
    while (end < size && query[end] != 0)
        end += 1 + query[end];
    // Steps over the empty label, the type and the class. For 1 "a" 0, `end` goes 12, 14, 19,
    // which puts the type at offsets 15 and 16; type 1 is A.
    end += 5;
    const std::string question(reinterpret_cast<const char*>(query) + 12, std::min(end, size) - 12);
    const bool askingA = end <= size && query[end - 4] == 0 && query[end - 3] == 1;
    const bool answer = m_mode == Mode::Answer && askingA;
    std::string reply(reinterpret_cast<const char*>(query), 2); // the query's id
    reply += static_cast<char>(0x81);                           // an answer to a recursion
    reply += static_cast<char>(m_mode == Mode::NoSuchName ? 0x83 : 0x80);
    reply += std::string("\0\1\0", 3) + static_cast<char>(answer ? 1 : 0);
    reply += std::string(4, '\0');
    reply += question;
    if (answer) {
        // The name is a pointer to offset 12, where the question's own name starts; then come type
        // A, class IN, 60 seconds to live and an address length of 4.
        reply += std::string("\xC0\x0C\0\1\0\1\0\0\0\x3C\0\4", 12);
        for (int shift = 24; shift >= 0; shift -= 8)
            reply += static_cast<char>((m_address >> shift) & 0xFF);
    }
    return reply;
}

} // namespace pinpost::testsupport
