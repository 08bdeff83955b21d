// Feeds arbitrary data sets to the forward-DNS line reader, line by line as an import does, and
// checks that every sighting it gives is in the one form the store keys on: a folded host name
// and the canonical text of an address.
#include "ForwardDnsLines.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    pinpost::store::ForwardDnsLineReader reader(1'700'000'000);
    std::vector<pinpost::store::Sighting> seen;
    std::string why;
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos)
            end = input.size();
        const std::size_t before = seen.size();
        const auto verdict = reader.Read(input.substr(start, end - start), seen, why);
        // Only an observed line adds sightings, and it adds at least one.
        if ((verdict == pinpost::store::LineVerdict::Observed) != (seen.size() > before))
            std::abort();
        start = end + 1;
    }
    for (const auto& one : seen)
        if (pinpost::store::FoldHostName(one.name) != one.name ||
            pinpost::store::CanonicalAddress(one.address) != one.address)
            std::abort();
    return 0;
}
