#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace pinpost::harvest {

// A set of names held as 64-bit hashes in one open-addressed table: 16 to 32 bytes a name,
// whatever its length, so that a list of millions can be screened for repeats as it streams.
// Two names of one hash count as one: with n names the chance of any such pair is about
// n² / 2⁶⁵ (3 in 100 million for a million names), and the cost is one name not asked.
class SeenNames {
public:
    // True when the name was not in the set (it is now).
    bool Insert(std::string_view name);
    bool Contains(std::string_view name) const;
    std::size_t Size() const { return m_size; }

private:
    static std::uint64_t Hash(std::string_view name);
    void Grow();

    std::vector<std::uint64_t> m_slots; // 0: empty; a power of two long, at most half full
    std::size_t m_size = 0;
};

} // namespace pinpost::harvest
