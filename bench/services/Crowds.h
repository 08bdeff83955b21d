#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace pinpost::bench {

// Clients that cost the server work or memory rather than connections: a burst that asks and
// goes, look-ups kept in flight, and clients that never read their answer. Each comes from
// `sources` (loopback addresses) in turn.

// Opens `count` connections, sends `request` on each as soon as it is connected and closes it at
// once, without waiting for any answer. Returns when every one is sent and closed.
void SendAndClose(const std::string& host, int port, const std::vector<std::string>& sources,
                  const std::string& request, int count);

// Connections that have sent `request` with a tiny receive window and never read: the caller
// closes them.
std::vector<int> OpenNeverReading(const std::string& host, int port,
                                  const std::vector<std::string>& sources,
                                  const std::string& request, int count);

// Keeps `inFlight` requests under way on a thread of its own until destroyed: each on a fresh
// connection, made by `request(i)` for the i-th one, sent again on a new connection as soon as
// the last is answered (or dropped).
class RequestsInFlight {
public:
    RequestsInFlight(std::string host, int port, std::vector<std::string> sources, int inFlight,
                     std::string (*request)(int));
    ~RequestsInFlight();
    RequestsInFlight(const RequestsInFlight&) = delete;
    RequestsInFlight& operator=(const RequestsInFlight&) = delete;

    int Sent() const { return m_sent; }

private:
    void Run();

    std::string m_host;
    int m_port;
    std::vector<std::string> m_sources;
    int m_inFlight;
    std::string (*m_request)(int);
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sent{0};
    std::thread m_thread;
};

} // namespace pinpost::bench
