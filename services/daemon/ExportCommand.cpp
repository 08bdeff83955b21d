/*
 * Writes the store's pairs, from a given time on, as COF lines that are gathered in a string and
 * written in blocks of about 64 KiB, and turns an Exception from the store or the output into a
 * message and status 1.
 */
#include "ExportCommand.h"

#include "CofRecords.h"
#include "Exception.h"
#include "PassiveDnsStore.h"

namespace pinpost::daemon {

namespace {
constexpr std::size_t kWriteEvery = 1 << 16; // bytes
constexpr const char* kCannotWrite =
    "standard output could not be written (is its disk full?); what was written is incomplete";
} // namespace

int RunExport(const ExportOptions& options, std::ostream& out, std::ostream& err) {
    try {
        const auto store = store::PassiveDnsStore::Open(options.storeLocation);
        std::string lines;
        // A full disk stops the export at once, not after reading the rest of the store.
        const auto write = [&] {
            out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
            lines.clear();
            if (!out)
                throw Exception(kCannotWrite);
        };
        store->Export(options.since, [&](const store::PairRecord& record) {
            store::AppendCofRecord(lines, record);
            lines += '\n';
            if (lines.size() >= kWriteEvery)
                write();
        });
        // Writes the lines gathered since the last full block.
        write();
        // A buffered stream may meet a full disk only when flushed, so status 0 has to wait for
        // the test after it.
        out.flush();
        if (!out)
            throw Exception(kCannotWrite);
    } catch (const Exception& failure) {
        err << "pinpostd export: " << failure.Message() << "\n";
        return 1;
    }
    return 0;
}

} // namespace pinpost::daemon
