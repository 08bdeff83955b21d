#pragma once

#include "Sighting.h"
#include "UnixSeconds.h"

#include <string_view>
#include <vector>

namespace pinpost::dnstap {

enum class AnswerVerdict {
    Read,       // a response, read to its end; it may have held no address for the name asked
    NotAnswer,  // a query, an error response (not NOERROR) or no question of class IN
    Unreadable, // not a DNS message in wire format
};

// Reads a DNS response in wire format (RFC 1035), its header, question and answer section only
// (the authority and additional sections say nothing of the question's addresses, so a message
// broken there still gives its answers), and appends a sighting, seen at `seenAt`, for
// every A and AAAA record of its answer section that answers the question: owned by the name
// asked, or by a name the answer's CNAME chain leads to from it. An address reached through the
// chain is attributed to the name asked as well as to the canonical name that owns it. Records
// for other names are left out: an upstream server may add any name it likes to its answer, and
// the resolver does not believe them either. Names are folded as the store folds them; a label
// holding a dot or a byte outside printable ASCII makes its name unusable.
AnswerVerdict ReadDnsAnswers(std::string_view message, UnixSeconds seenAt,
                             std::vector<store::Sighting>& seen);

} // namespace pinpost::dnstap
