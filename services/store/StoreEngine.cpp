/*
 * Collects the records a query streams to a sink into one vector, and reverses names bytewise.
 */
#include "StoreEngine.h"

namespace pinpost::store {

std::vector<PairRecord> StoreEngine::Query(const PairQuery& query) {
    struct Collect final : PairSink {
        std::vector<PairRecord> records;
        void Expect(std::size_t count) override { records.reserve(count); }
        void Take(const PairRecord& record) override { records.push_back(record); }
    } collect;
    Query(query, collect);
    // A local's member is not moved implicitly: without std::move the whole vector would be
    // copied.
    return std::move(collect.records);
}

std::string ReversedName(std::string_view name) {
    return std::string(name.rbegin(), name.rend());
}

} // namespace pinpost::store
