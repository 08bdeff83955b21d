// Feeds arbitrary lines to the COF record reader, as an import does, and checks that every
// record it gives is in the one form the store keys on and reads back as it is written.
#include "CofRecords.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pinpost::store;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CofLineReader reader(1'700'000'000);
    std::vector<PairRecord> records;
    std::string why;
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos)
            end = input.size();
        const std::size_t before = records.size();
        const auto verdict = reader.Read(input.substr(start, end - start), records, why);
        // Only an observed line adds records, and it adds at least one.
        if ((verdict == LineVerdict::Observed) != (records.size() > before))
            std::abort();
        start = end + 1;
    }
    for (const PairRecord& record : records) {
        if (FoldHostName(record.name) != record.name ||
            CanonicalAddress(record.address) != record.address)
            std::abort();
        std::vector<PairRecord> again;
        if (reader.Read(FormatCofRecord(record), again, why) != LineVerdict::Observed ||
            again.size() != 1 || !(again[0] == record))
            std::abort();
    }
    return 0;
}
