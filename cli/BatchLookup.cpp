#include "BatchLookup.h"

#include "PatternMatcher.h"
#include "SingleLookup.h"
#include "WebClient.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace pinpost::cli {

namespace {

// The records done so far, waiting for their turn to be handed on.
class Results {
public:
    explicit Results(std::size_t count) : m_records(count) {}

    void Put(std::size_t index, LookupRecord record) {
        {
            const std::lock_guard lock(m_mutex);
            m_records[index] = std::move(record);
        }
        m_done.notify_one();
    }

    // Waits for the record at `index` and takes it out, so that only records still waiting for
    // an earlier one are held in memory.
    LookupRecord Take(std::size_t index) {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return m_records[index].has_value(); });
        LookupRecord record = std::move(*m_records[index]);
        m_records[index].reset();
        return record;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::vector<std::optional<LookupRecord>> m_records;
};

} // namespace

void LookUpAll(const std::vector<std::string>& targets, const lookup::ServiceUrls& services,
               int jobs, const RecordSink& sink) {
    const std::size_t workers = std::min<std::size_t>(std::max(jobs, 1), targets.size());
    if (workers <= 1) {
        lookup::WebClient web;
        lookup::PatternMatcher matcher;
        for (std::size_t i = 0; i < targets.size(); ++i)
            sink(i, LookUpOne(targets[i], web, matcher, services));
        return;
    }

    Results results(targets.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            lookup::WebClient web;
            lookup::PatternMatcher matcher;
            for (std::size_t i = next++; i < targets.size(); i = next++)
                results.Put(i, LookUpOne(targets[i], web, matcher, services));
        });
    }
    for (std::size_t i = 0; i < targets.size(); ++i)
        sink(i, results.Take(i));
}

} // namespace pinpost::cli
