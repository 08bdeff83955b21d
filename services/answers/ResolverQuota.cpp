/*
 * Counts the calls under way, in all and by client, under one mutex: Take hands out a Ticket, and
 * the Ticket's end gives the place back through Give, so the quota must outlive its tickets.
 */
#include "ResolverQuota.h"

namespace pinpost::answers {

ResolverQuota::ResolverQuota(std::size_t perClient, std::size_t total)
    : m_perClient(perClient), m_total(total) {}

ResolverQuota::Ticket::Ticket(Ticket&& other) noexcept
    : m_quota(other.m_quota), m_client(std::move(other.m_client)) {
    // Emptied so that the place is given back once, not twice.
    other.m_quota = nullptr;
}

ResolverQuota::Ticket& ResolverQuota::Ticket::operator=(Ticket&& other) noexcept {
    if (this != &other) {
        // The place held until now is returned first, or it would stay counted for good.
        if (m_quota)
            m_quota->Give(m_client);
        m_quota = other.m_quota;
        m_client = std::move(other.m_client);
        other.m_quota = nullptr;
    }
    return *this;
}

ResolverQuota::Ticket::~Ticket() {
    if (m_quota)
        m_quota->Give(m_client);
}

ResolverQuota::Ticket ResolverQuota::Take(std::string_view client) {
    std::lock_guard lock(m_mutex);
    if (m_running >= m_total)
        return {};
    const auto found = m_byClient.find(std::string(client));
    if (found != m_byClient.end() && found->second >= m_perClient)
        return {};
    ++m_running;
    ++m_byClient[std::string(client)];
    return Ticket(this, std::string(client));
}

void ResolverQuota::Give(const std::string& client) {
    std::lock_guard lock(m_mutex);
    --m_running;
    const auto found = m_byClient.find(client);
    // Erased at zero, so the map holds only clients with calls running.
    if (--found->second == 0)
        m_byClient.erase(found);
}

} // namespace pinpost::answers
