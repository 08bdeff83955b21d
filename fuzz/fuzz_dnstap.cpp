// Feeds arbitrary bytes to the dnstap reader, first as a dnstap frame and then as the DNS
// response inside one, and checks that every sighting it gives is in the one form the store
// keys on: a folded host name and the canonical text of an address.
#include "DnsAnswers.h"
#include "DnstapFrame.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void CheckFolded(const std::vector<pinpost::store::Sighting>& seen) {
    for (const auto& one : seen)
        if (pinpost::store::FoldHostName(one.name) != one.name ||
            pinpost::store::CanonicalAddress(one.address) != one.address)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<pinpost::store::Sighting> seen;
    const auto verdict = pinpost::dnstap::ReadDnstapFrame(input, 1'700'000'000, seen);
    // Only a recorded response gives sightings.
    if (!seen.empty() && verdict != pinpost::dnstap::FrameVerdict::Answered)
        std::abort();
    CheckFolded(seen);

    seen.clear();
    const auto answer = pinpost::dnstap::ReadDnsAnswers(input, 1'700'000'000, seen);
    if (!seen.empty() && answer != pinpost::dnstap::AnswerVerdict::Read)
        std::abort();
    CheckFolded(seen);
    return 0;
}
