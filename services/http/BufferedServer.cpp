#include "BufferedServer.h"

#include <algorithm>
#include <cstring>

namespace pinpost::http {

namespace {

// The request's bytes in, the response's bytes out. Running out of request bytes is a read
// error, as a closed connection would be, so a request cut short is refused.
class MemoryStream final : public httplib::Stream {
public:
    MemoryStream(std::string_view request, const Peer& peer) : m_rest(request), m_peer(peer) {}

    std::string& Written() { return m_written; }

    bool is_readable() const override { return !m_rest.empty(); }
    bool is_writable() const override { return true; }

    ssize_t read(char* ptr, size_t size) override {
        if (m_rest.empty())
            return -1;
        const std::size_t n = std::min(size, m_rest.size());
        std::memcpy(ptr, m_rest.data(), n);
        m_rest.remove_prefix(n);
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        m_written.append(ptr, size);
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = m_peer.ip;
        port = m_peer.port;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip.clear();
        port = 0;
    }
    // The worker never touches the socket: the connection loop sends the answer.
    socket_t socket() const override { return INVALID_SOCKET; }

private:
    std::string_view m_rest;
    const Peer& m_peer;
    std::string m_written;
};

// The status of the response at the front of `bytes`; 0 when it has no status line.
int StatusOf(std::string_view bytes) {
    if (!bytes.starts_with("HTTP/1.") || bytes.size() < 12)
        return 0;
    const std::string_view code = bytes.substr(9, 3);
    if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

} // namespace

Answer BufferedServer::AnswerRequest(std::string_view request, const Peer& peer, bool last) {
    MemoryStream stream(request, peer);
    bool closed = false;
    const bool served = process_request(stream, last, closed, nullptr);
    Answer answer;
    answer.bytes = std::move(stream.Written());
    // After a refusal the rest of what the client sent (an unread body, the remainder of a
    // broken head) must not be taken for further requests.
    answer.close = !served || closed || last || StatusOf(answer.bytes) >= 400;
    return answer;
}

} // namespace pinpost::http
