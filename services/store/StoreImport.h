#pragma once

#include "PassiveDnsStore.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pinpost::store {

struct ImportCounts {
    std::uint64_t lines = 0;
    std::uint64_t sightings = 0;
    std::uint64_t skipped = 0; // records of other types
    std::uint64_t bad = 0;
};

// Told how an import goes, for the user.
class ImportListener {
public:
    virtual ~ImportListener() = default;
    virtual void BadLine(std::uint64_t lineNumber, std::string_view line, std::string_view why) = 0;
    // Now and then: bytes of the file read so far (compressed bytes for a gzip file) of its size.
    virtual void Progress(std::uint64_t bytesRead, std::uint64_t bytesTotal,
                          const ImportCounts& counts) = 0;
};

// Reads a forward-DNS data set (any form ForwardDnsLineReader reads, and COF records as
// CofLineReader reads them; plain or gzip-compressed; "-" for standard input)
// into the store, streaming: memory stays bounded by one batch, whatever the file's size. Each
// batch is one transaction, so an import cut short leaves every batch before it and nothing of
// the one under way. Bad lines are counted, told to the listener, and passed over. Throws
// pinpost::Exception when the file cannot be read or its compressed data ends early; what came
// before is kept. Into an empty store, the indexes are built once at the end (see
// StoreEngine::DeferIndexes).
ImportCounts ImportFile(PassiveDnsStore& store, const std::string& path, UnixSeconds importedAt,
                        ImportListener& listener, std::size_t batchSize = 100000);

} // namespace pinpost::store
