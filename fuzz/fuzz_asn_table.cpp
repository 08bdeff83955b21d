// Feeds arbitrary CSV text to the AS table, as a table file's lines are fed, and checks that every
// line that is not blank is either one range or counted as not one, and that look-ups of
// addresses taken from the input answer with texts the input held.
#include "AsnTable.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using pinpost::answers::AsnTable;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t lines = 0;
    for (std::size_t start = 0; start < input.size();) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos)
            end = input.size();
        std::string_view line = input.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines += !line.empty();
        start = end + 1;
    }

    AsnTable table;
    const std::size_t notRanges = table.AddCsv(input);
    if (notRanges + table.RangeCount() != lines)
        std::abort();
    table.Finish();

    // Addresses made of the input's bytes, so that the fuzzer can steer them into its ranges.
    in_addr address4{};
    in6_addr address6{};
    std::memcpy(&address4, data, std::min(size, sizeof address4));
    std::memcpy(&address6, data, std::min(size, sizeof address6));
    for (const auto& record : {table.Lookup(address4), table.Lookup(address6)})
        if (record && input.find(record->organisation) == std::string_view::npos &&
            record->organisation.find('"') == std::string::npos)
            std::abort();
    return 0;
}
