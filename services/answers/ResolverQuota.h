#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pinpost::answers {

// Bounds the resolver calls waiting at once, per client and in all. A call waits for the
// resolver up to its time-out and holds a worker meanwhile, so names that never resolve could
// otherwise hold every worker of the name service: past either bound a call is not made and the
// name gets no address at once. Safe to use from many threads at once.
class ResolverQuota {
public:
    ResolverQuota(std::size_t perClient, std::size_t total);

    // A place for one call while it lives; false when there is none.
    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&& other) noexcept;
        ~Ticket();
        explicit operator bool() const { return m_quota != nullptr; }

    private:
        friend class ResolverQuota;
        Ticket(ResolverQuota* quota, std::string client)
            : m_quota(quota), m_client(std::move(client)) {}
        ResolverQuota* m_quota = nullptr;
        std::string m_client;
    };

    // `client`: the client's address group (http::ClientGroup), so that one machine counts
    // once whatever address of it is used.
    Ticket Take(std::string_view client);

private:
    void Give(const std::string& client);

    std::size_t m_perClient;
    std::size_t m_total;
    std::mutex m_mutex;
    std::size_t m_running = 0;
    std::unordered_map<std::string, std::size_t> m_byClient;
};

} // namespace pinpost::answers
