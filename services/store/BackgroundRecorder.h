#pragma once

#include "FailureReport.h"
#include "PassiveDnsStore.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace pinpost::store {

// Records sightings in the store on a thread of its own, so that an answer never waits for the
// store: a write can wait seconds while an import holds the database. Sightings wait in a
// bounded queue; past its bound new ones are dropped (the store only learns less). Those
// queued when it is destroyed are written first. A write that fails goes to `report`.
class BackgroundRecorder {
public:
    static constexpr std::size_t kMostWaiting = 4096;

    BackgroundRecorder(std::shared_ptr<PassiveDnsStore> store, ReportFailure report);
    ~BackgroundRecorder();
    BackgroundRecorder(const BackgroundRecorder&) = delete;
    BackgroundRecorder& operator=(const BackgroundRecorder&) = delete;

    // Queues the sighting, folded as the store folds; false when it does not fold or the queue
    // is full.
    bool Post(std::string_view name, std::string_view address, UnixSeconds seenAt);

private:
    void Work();

    std::shared_ptr<PassiveDnsStore> m_store;
    ReportFailure m_report;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Sighting> m_waiting;
    bool m_stop = false;
    std::thread m_thread; // last: starts once the rest is ready
};

} // namespace pinpost::store
