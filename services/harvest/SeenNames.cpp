/*
 * Keeps one hash per name in a linear-probing table: lookups and inserts walk from the slot picked
 * by the hash's low bits until they meet that hash or a 0. The walk ends because Insert keeps at
 * least half the slots empty, and it finds what was stored because no entry is ever removed.
 */
#include "SeenNames.h"

#include <functional>

namespace pinpost::harvest {

namespace {

constexpr std::size_t kFirstSlots = 1024;

} // namespace

std::uint64_t SeenNames::Hash(std::string_view name) {
    // libstdc++'s string hash is 64 bits wide; its low bits pick the slot, so they are mixed
    // into the high ones first (splitmix64's finaliser). 0 marks an empty slot.
    std::uint64_t hash = std::hash<std::string_view>{}(name);
    hash = (hash ^ (hash >> 30)) * 0xbf58476d1ce4e5b9ULL;
    hash = (hash ^ (hash >> 27)) * 0x94d049bb133111ebULL;
    hash ^= hash >> 31;
    return hash == 0 ? 1 : hash;
}

bool SeenNames::Contains(std::string_view name) const {
    // With no slots yet, the mask below would wrap to all ones.
    if (m_slots.empty())
        return false;
    const std::uint64_t hash = Hash(name);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        if (m_slots[slot] == hash)
            return true;
        if (m_slots[slot] == 0)
            return false;
    }
}

bool SeenNames::Insert(std::string_view name) {
    // Checked before the probe, so a repeat can grow the table too: 1024 slots double once 512
    // names are held.
    if ((m_size + 1) * 2 > m_slots.size())
        Grow();
    const std::uint64_t hash = Hash(name);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        if (m_slots[slot] == hash)
            return false;
        if (m_slots[slot] == 0) {
            m_slots[slot] = hash;
            ++m_size;
            return true;
        }
    }
}

void SeenNames::Grow() {
    std::vector<std::uint64_t> old(m_slots.empty() ? kFirstSlots : m_slots.size() * 2, 0);
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    // The stored hashes are distinct, so each needs only a free slot under the wider mask.
    for (const std::uint64_t hash : old) {
        if (hash == 0)
            continue;
        std::size_t slot = hash & mask;
        while (m_slots[slot] != 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = hash;
    }
}

} // namespace pinpost::harvest
