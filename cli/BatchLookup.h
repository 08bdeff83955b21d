#pragma once

#include "LookupRecord.h"
#include "ServiceHealth.h"
#include "ServiceUrls.h"
#include "WebClient.h"

#include <functional>
#include <optional>
#include <string>

namespace pinpost::cli {

// The next target, or nothing once there are no more. Called by one job at a time; it may
// block (waiting for a line of input), and after the first nothing it must keep giving nothing.
using TargetFeed = std::function<std::optional<std::string>()>;

// Called once per target, in the order of the targets, on the thread that called LookUpAll.
// `nextIsDone`: the next record is already done and follows at once, so output may wait for it
// rather than be flushed now.
using RecordSink =
    std::function<void(std::size_t index, const LookupRecord& record, bool nextIsDone)>;

// Looks up every target the feed gives, `jobs` at a time. Each job has its own web clients and
// matcher and takes the next target as soon as it is free, so a slow target holds up one job
// only. A record is handed to `sink` as soon as it and every record before it are done, so the
// output keeps the input's order while it streams. No job runs more than kAheadPerJob × jobs
// targets ahead of the sink, and a target is taken from the feed only then: memory stays
// bounded however long the input and however slow one target.
void LookUpAll(const TargetFeed& feed, const lookup::ServiceUrls& services,
               const lookup::WebTimeouts& timeouts, int jobs, ServiceHealth& health,
               const RecordSink& sink);

inline constexpr std::size_t kAheadPerJob = 2;

} // namespace pinpost::cli
