#pragma once

#include "LookupRecord.h"
#include "ServiceUrls.h"

#include <functional>
#include <string>
#include <vector>

namespace pinpost::cli {

// Called once per target, in the order of the targets, on the thread that called LookUpAll.
using RecordSink = std::function<void(std::size_t index, const LookupRecord& record)>;

// Looks up every target, `jobs` at a time. Each job has a web client and a matcher of its own
// and takes the next target not yet taken, so a slow target holds up one job only. A record is
// handed to `sink` as soon as it and every record before it are done, so the output keeps the
// input's order while it streams.
void LookUpAll(const std::vector<std::string>& targets, const lookup::ServiceUrls& services,
               int jobs, const RecordSink& sink);

} // namespace pinpost::cli
