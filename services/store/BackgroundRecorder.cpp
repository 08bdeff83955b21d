/*
 * Gathers sightings in m_waiting, one record a pair, and has a single writer thread import them
 * into the store. Post queues under m_mutex, with m_pairs finding the record that a repeat belongs
 * to; Work swaps the whole queue out and imports it with the mutex free, so posting goes on during
 * a write. The condition variable m_changed serves both directions: it tells the writer of
 * sightings, a stop or a flush, and tells Flush of a finished batch.
 */
#include "BackgroundRecorder.h"

#include "Exception.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace pinpost::store {

std::size_t BackgroundRecorder::PairHash::operator()(std::size_t at) const {
    const PairRecord& pair = (*records)[at];
    const std::size_t address = std::hash<std::string_view>()(pair.address);
    return address ^ (std::hash<std::string_view>()(pair.name) + 0x9e3779b97f4a7c15ULL +
                      (address << 6) + (address >> 2));
}

bool BackgroundRecorder::SamePair::operator()(std::size_t a, std::size_t b) const {
    const PairRecord &one = (*records)[a], &other = (*records)[b];
    return one.address == other.address && one.name == other.name;
}

// The set's hash and equality point at the vector m_waiting itself, not at its elements, so they
// stay valid when it grows or is swapped.
BackgroundRecorder::BackgroundRecorder(std::shared_ptr<PassiveDnsStore> store, ReportFailure report,
                                       std::size_t mostWaiting, std::chrono::milliseconds gather)
    : m_store(std::move(store)), m_report(std::move(report)), m_mostWaiting(mostWaiting),
      m_gather(gather), m_pairs(std::min<std::size_t>(mostWaiting, 65536), PairHash{&m_waiting},
                                SamePair{&m_waiting}),
      m_thread([this] { Work(); }) {}

BackgroundRecorder::~BackgroundRecorder() {
    {
        std::lock_guard lock(m_mutex);
        // Cuts a gathering short; Work writes what still waits before it returns, so the join
        // lasts as long as that write.
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool BackgroundRecorder::Post(std::string_view name, std::string_view address, UnixSeconds seenAt) {
    auto seen = MakeSighting(name, address, seenAt);
    if (!seen)
        return false;
    return Post(std::move(*seen));
}

bool BackgroundRecorder::Post(Sighting seen) {
    return Post(std::span(&seen, 1)) == 1;
}

std::size_t BackgroundRecorder::Post(std::span<Sighting> seen) {
    std::size_t queued = 0;
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        // The writer waits for a first sighting, or gathers until the queue is half taken:
        // waking it for every sighting would cost more than the sighting.
        const bool wasEmpty = m_waiting.empty();
        const bool wasHalf = WriteNow();
        for (Sighting& one : seen)
            queued += Queue(std::move(one));
        // Wakes the writer when the queue stops being empty or reaches half: with room for 4096
        // pairs, at the 1st and the 2048th.
        wake = (wasEmpty && !m_waiting.empty()) || (!wasHalf && WriteNow());
    }
    if (wake)
        m_changed.notify_all();
    return queued;
}

bool BackgroundRecorder::Queue(Sighting&& seen) {
    // The sighting goes last in the queue; when its pair waits already, it is added to that
    // pair's tally and taken off again.
    m_waiting.push_back(RecordOf(std::move(seen)));
    const std::size_t at = m_waiting.size() - 1;
    // The set hashes through the index, so the record must be in m_waiting first. With pairs X and
    // Y waiting, a second X goes to index 2, insert gives back the entry holding 0, and the record
    // there takes the sighting in.
    const auto [known, added] = m_pairs.insert(at);
    if (!added) {
        Combine(m_waiting[*known], m_waiting.back());
        m_waiting.pop_back();
        return true;
    }
    if (m_waiting.size() <= m_mostWaiting)
        return true;
    // The index leaves the set while its record still exists, since erasing may hash it again.
    m_pairs.erase(known);
    m_waiting.pop_back();
    return false;
}

void BackgroundRecorder::Work() {
    std::unique_lock lock(m_mutex);
    std::vector<PairRecord> batch;
    std::vector<Sighting> none;
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_waiting.empty(); });
        if (m_waiting.empty())
            return; // stopped, and everything written
        if (m_gather.count() > 0)
            m_changed.wait_for(lock, m_gather,
                               [this] { return m_stop || m_flushing > 0 || WriteNow(); });
        batch.swap(m_waiting);
        m_pairs.clear();
        // Set before the mutex is released; otherwise Flush could find the queue empty and return
        // with this batch unwritten.
        m_writing = true;
        lock.unlock();
        try {
            m_store->Import(none, batch);
        } catch (const Exception& failure) {
            if (m_report)
                m_report(failure);
        }
        // A batch whose write failed is dropped, not queued again.
        batch.clear();
        lock.lock();
        m_writing = false;
        m_changed.notify_all();
    }
}

void BackgroundRecorder::Flush() {
    std::unique_lock lock(m_mutex);
    // A raised count ends a gathering at once. Sightings that others post during the wait can
    // prolong it, since the whole queue must be empty.
    ++m_flushing;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_waiting.empty() && !m_writing; });
    --m_flushing;
}

} // namespace pinpost::store
