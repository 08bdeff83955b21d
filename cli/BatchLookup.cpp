#include "BatchLookup.h"

#include "PatternMatcher.h"
#include "ServiceExchange.h"
#include "SingleLookup.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace pinpost::cli {

namespace {

// The targets taken and not yet handed to the sink, in a ring of `window` slots: target i can
// be taken only once target i - window has been handed on, so its slot is free.
class Window {
public:
    explicit Window(std::size_t size) : m_slots(size) {}

    // Waits until one more target may be taken.
    void WaitForRoom(std::size_t index) {
        std::unique_lock lock(m_mutex);
        m_roomFreed.wait(lock, [&] { return index < m_handedOn + m_slots.size(); });
    }

    void Put(std::size_t index, LookupRecord record) {
        {
            const std::lock_guard lock(m_mutex);
            m_slots[index % m_slots.size()] = std::move(record);
        }
        m_recordDone.notify_one();
    }

    void End(std::size_t count) {
        {
            const std::lock_guard lock(m_mutex);
            m_count = count;
        }
        m_recordDone.notify_one();
    }

    bool IsDone(std::size_t index) {
        const std::lock_guard lock(m_mutex);
        return m_slots[index % m_slots.size()].has_value();
    }

    // The record of target `index` once it is done; nothing when there is no such target.
    std::optional<LookupRecord> Take(std::size_t index) {
        std::unique_lock lock(m_mutex);
        auto& slot = m_slots[index % m_slots.size()];
        m_recordDone.wait(lock, [&] { return slot.has_value() || (m_count && index >= *m_count); });
        if (!slot)
            return std::nullopt;
        std::optional<LookupRecord> record = std::move(slot);
        slot.reset();
        ++m_handedOn;
        lock.unlock();
        m_roomFreed.notify_one();
        return record;
    }

private:
    std::mutex m_mutex;
    // One waiter each: the writer for the record it hands on next, and the job that holds the
    // feed for room to take one more target.
    std::condition_variable m_recordDone;
    std::condition_variable m_roomFreed;
    std::vector<std::optional<LookupRecord>> m_slots;
    std::size_t m_handedOn = 0;
    std::optional<std::size_t> m_count; // known once the feed has ended
};

} // namespace

void LookUpAll(const TargetFeed& feed, const lookup::ServiceUrls& services,
               const lookup::WebTimeouts& timeouts, int jobs, ServiceHealth& health,
               const RecordSink& sink) {
    const auto workers = static_cast<std::size_t>(std::max(jobs, 1));
    Window window(workers * kAheadPerJob);
    std::mutex feedMutex;
    std::size_t taken = 0;
    bool ended = false;

    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            ServiceExchange web(services, timeouts, health);
            lookup::PatternMatcher matcher;
            while (true) {
                std::size_t index = 0;
                std::string target;
                {
                    const std::lock_guard lock(feedMutex);
                    if (ended)
                        return;
                    window.WaitForRoom(taken);
                    std::optional<std::string> next = feed();
                    if (!next) {
                        ended = true;
                        window.End(taken);
                        return;
                    }
                    index = taken++;
                    target = std::move(*next);
                }
                window.Put(index, LookUpOne(target, web, matcher, services));
            }
        });
    }
    for (std::size_t i = 0;; ++i) {
        std::optional<LookupRecord> record = window.Take(i);
        if (!record)
            break;
        sink(i, *record, window.IsDone(i + 1));
    }
}

} // namespace pinpost::cli
