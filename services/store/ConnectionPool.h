#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pinpost::store {

// Database connections, each used by one thread at a time: a lease takes an idle one (or opens
// one) and gives it back when it ends. A connection whose lease ends by an exception is closed
// instead, since it may be left inside a failed transaction or broken.
template <class Connection> class ConnectionPool {
public:
    explicit ConnectionPool(std::function<std::unique_ptr<Connection>()> open)
        : m_open(std::move(open)) {}

    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<Connection> connection)
            : m_pool(pool), m_connection(std::move(connection)),
              m_exceptions(std::uncaught_exceptions()) {}
        ~Lease() {
            if (std::uncaught_exceptions() == m_exceptions)
                m_pool.GiveBack(std::move(m_connection));
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Connection& operator*() const { return *m_connection; }
        Connection* operator->() const { return m_connection.get(); }

    private:
        ConnectionPool& m_pool;
        std::unique_ptr<Connection> m_connection;
        int m_exceptions;
    };

    Lease Take() {
        {
            std::lock_guard lock(m_mutex);
            if (!m_idle.empty()) {
                auto connection = std::move(m_idle.back());
                m_idle.pop_back();
                return Lease(*this, std::move(connection));
            }
        }
        return Lease(*this, m_open());
    }

private:
    void GiveBack(std::unique_ptr<Connection> connection) {
        std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(connection));
    }

    std::function<std::unique_ptr<Connection>()> m_open;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Connection>> m_idle;
};

} // namespace pinpost::store
