#pragma once

#include "LookupRecord.h"
#include "PatternMatcher.h"
#include "ServiceUrls.h"
#include "WebExchange.h"

namespace pinpost::cli {

// Runs the window's Search sequence for one target and gives what the window would show once
// it has ended. A failure ends this target's lookup alone: its message is finished as the
// failure box finishes it and kept in the record, with the fields as the failure left them.
LookupRecord LookUpOne(const std::string& target, lookup::WebExchange& web,
                       lookup::PatternMatcher& matcher, const lookup::ServiceUrls& services);

} // namespace pinpost::cli
