#pragma once

#include "FailureReport.h"
#include "PassiveDnsStore.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <unordered_set>
#include <vector>

namespace pinpost::store {

// Records sightings in the store on a thread of its own, so that an answer never waits for the
// store: a write can wait seconds while an import holds the database. Sightings wait as one
// tally a pair (first, last, count), so repeats of a pair already waiting take no room and cost
// the store nothing more; past `mostWaiting` pairs, sightings of new pairs are dropped (the
// store only learns less). What waits when it is destroyed is written first. A write that
// fails goes to `report`.
//
// With a `gather` time, a batch is written `gather` after its first sighting came (or as soon as
// half the queue is taken, or on Flush), so that a pair answered again and again is written once
// a batch rather than once a sighting.
class BackgroundRecorder {
public:
    static constexpr std::size_t kMostWaiting = 4096;

    BackgroundRecorder(std::shared_ptr<PassiveDnsStore> store, ReportFailure report,
                       std::size_t mostWaiting = kMostWaiting,
                       std::chrono::milliseconds gather = std::chrono::milliseconds(0));
    ~BackgroundRecorder();
    BackgroundRecorder(const BackgroundRecorder&) = delete;
    BackgroundRecorder& operator=(const BackgroundRecorder&) = delete;

    // Queues the sighting, folded as the store folds; false when it does not fold or the queue
    // is full.
    bool Post(std::string_view name, std::string_view address, UnixSeconds seenAt);
    // Queues a sighting already folded (MakeSighting); false when the queue is full.
    bool Post(Sighting seen);
    // Queues sightings already folded, taking them; gives how many were queued (the others were
    // dropped, the queue full).
    std::size_t Post(std::span<Sighting> seen);

    // Returns once every sighting posted before the call is written (or its write failed).
    void Flush();

private:
    // Indexes into m_waiting, hashed and compared by the pair they hold.
    struct PairHash {
        const std::vector<PairRecord>* records;
        std::size_t operator()(std::size_t at) const;
    };
    struct SamePair {
        const std::vector<PairRecord>* records;
        bool operator()(std::size_t a, std::size_t b) const;
    };

    // With m_mutex held.
    bool Queue(Sighting&& seen);
    bool WriteNow() const { return 2 * m_waiting.size() >= m_mostWaiting; }
    void Work();

    std::shared_ptr<PassiveDnsStore> m_store;
    ReportFailure m_report;
    const std::size_t m_mostWaiting;
    const std::chrono::milliseconds m_gather;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<PairRecord> m_waiting; // one a pair
    std::unordered_set<std::size_t, PairHash, SamePair> m_pairs;
    bool m_stop = false;
    int m_flushing = 0;     // callers waiting in Flush
    bool m_writing = false; // a batch taken from the queue is being written
    std::thread m_thread;   // last: starts once the rest is ready
};

} // namespace pinpost::store
