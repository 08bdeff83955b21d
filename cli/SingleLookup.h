#pragma once

#include "LookupRecord.h"
#include "PatternMatcher.h"
#include "ServiceExchange.h"
#include "ServiceUrls.h"

namespace pinpost::cli {

// Runs the window's Search sequence for one target and gives what it found. A failure ends
// this target's lookup alone: the record keeps the fields as the failure left them and says
// why, in a user's words and in the window's.
LookupRecord LookUpOne(const std::string& target, ServiceExchange& web,
                       lookup::PatternMatcher& matcher, const lookup::ServiceUrls& services);

} // namespace pinpost::cli
