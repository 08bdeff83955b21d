#include "ExportCommand.h"

#include "CofRecords.h"
#include "Exception.h"
#include "PassiveDnsStore.h"

namespace pinpost::daemon {

namespace {
constexpr std::size_t kWriteEvery = 1 << 16; // bytes
}

int RunExport(const ExportOptions& options, std::ostream& out, std::ostream& err) {
    try {
        const auto store = store::PassiveDnsStore::Open(options.storeLocation);
        std::string lines;
        store->Export(options.since, [&](const store::PairRecord& record) {
            lines += store::FormatCofRecord(record);
            lines += '\n';
            if (lines.size() >= kWriteEvery) {
                out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
                lines.clear();
            }
        });
        out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
        out.flush();
        if (!out) {
            err << "pinpostd export: standard output could not be written\n";
            return 1;
        }
    } catch (const Exception& failure) {
        err << "pinpostd export: " << failure.Message() << "\n";
        return 1;
    }
    return 0;
}

} // namespace pinpost::daemon
