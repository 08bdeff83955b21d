#pragma once

#include "Sighting.h"
#include "UnixSeconds.h"

#include <string_view>
#include <vector>

namespace pinpost::dnstap {

// The content type a dnstap Frame Streams connection announces.
inline constexpr std::string_view kDnstapContentType = "protobuf:dnstap.Dnstap";

enum class FrameVerdict {
    Answered,   // a response of a kind that is recorded; its sightings were appended
    Ignored,    // dnstap, but nothing to record: a query, another kind of message, an error
    Unreadable, // dnstap whose DNS message is not readable; nothing appended
    NotDnstap,  // not a dnstap protocol buffer at all
};

// Reads the payload of one Frame Streams data frame of a dnstap stream. A RESOLVER_RESPONSE,
// FORWARDER_RESPONSE or CLIENT_RESPONSE message gives the sightings its DNS response carries
// (ReadDnsAnswers), seen at the message's response time (else its query time, else `now`).
// Pure: bytes in, sightings out, folded as the store keys them.
FrameVerdict ReadDnstapFrame(std::string_view payload, UnixSeconds now,
                             std::vector<store::Sighting>& seen);

} // namespace pinpost::dnstap
