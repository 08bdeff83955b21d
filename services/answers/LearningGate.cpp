/*
 * Admits name and address pairs for learning under two hourly caps and counts the refusals by
 * cause. The mutex covers the whole decision, so two threads cannot both take the last place.
 */
#include "LearningGate.h"

#include "AsciiText.h"
#include "HostName.h"

namespace pinpost::answers {

LearningGate::LearningGate(std::size_t perAddress, std::size_t total)
    : m_perAddress(perAddress), m_total(total) {}

void LearningGate::StartHour(std::int64_t hour) {
    m_hour = hour;
    m_pairs.clear();
    m_perAddressCount.clear();
}

bool LearningGate::Admit(std::string_view name, const std::string& address, UnixSeconds now) {
    std::lock_guard lock(m_mutex);
    if (!store::IsStrictHostName(name)) {
        ++m_refused.notHostNames;
        return false;
    }
    const std::int64_t hour = now / 3600;
    // Hours are whole multiples of 3600 s: 7199 falls in hour 1 and 7200 in hour 2. A clock set
    // back to another hour also starts afresh.
    if (hour != m_hour)
        StartHour(hour);
    // Case and one final dot are dropped, so "Example.org." and "example.org" count as one pair.
    std::string pair = address + " " + ascii::ToLower(name);
    if (pair.ends_with('.'))
        pair.pop_back();
    // Checked before the caps, so a known pair still passes once they are reached.
    if (m_pairs.contains(pair))
        return true;
    // Entries are made only for what is admitted, so the hour's memory is bounded by `total`.
    const auto counted = m_perAddressCount.find(address);
    if (counted != m_perAddressCount.end() && counted->second >= m_perAddress) {
        ++m_refused.overAddressCap;
        return false;
    }
    if (m_pairs.size() >= m_total) {
        ++m_refused.overTotalCap;
        return false;
    }
    ++m_perAddressCount[address];
    m_pairs.insert(std::move(pair));
    return true;
}

LearningRefusals LearningGate::Refused() const {
    std::lock_guard lock(m_mutex);
    return m_refused;
}

} // namespace pinpost::answers
