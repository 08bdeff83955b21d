#pragma once

#include "StoreImport.h"

#include <atomic>
#include <chrono>
#include <string>

namespace pinpost::store {

// Reads a growing log into the store as `tail -F` follows it: the whole file first, then each
// line as it is completed (a line still being written waits for its newline). When the file is
// renamed away and a new one takes its name (log rotation), the rest of the old one is read and
// the new one from its start; a file cut short (truncated) is read again from its start; a name
// with no file yet is waited for. What is read is written in batches whenever the file has no
// more to give, so a quiet log is in the store at once. Bad lines are told to the listener.
// Returns once `stop` is set (within `pollEvery`), after writing what it holds. Throws
// pinpost::Exception when the store cannot be written.
ImportCounts FollowFile(PassiveDnsStore& store, const std::string& path, ImportListener& listener,
                        const std::atomic<bool>& stop,
                        std::chrono::milliseconds pollEvery = std::chrono::milliseconds(250),
                        std::size_t batchSize = 10000);

} // namespace pinpost::store
