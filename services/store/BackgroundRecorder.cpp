#include "BackgroundRecorder.h"

#include "Exception.h"

namespace pinpost::store {

BackgroundRecorder::BackgroundRecorder(std::shared_ptr<PassiveDnsStore> store, ReportFailure report)
    : m_store(std::move(store)), m_report(std::move(report)), m_thread([this] { Work(); }) {}

BackgroundRecorder::~BackgroundRecorder() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool BackgroundRecorder::Post(std::string_view name, std::string_view address, UnixSeconds seenAt) {
    auto seen = MakeSighting(name, address, seenAt);
    if (!seen)
        return false;
    {
        std::lock_guard lock(m_mutex);
        if (m_waiting.size() >= kMostWaiting)
            return false;
        m_waiting.push_back(std::move(*seen));
    }
    m_changed.notify_all();
    return true;
}

void BackgroundRecorder::Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_waiting.empty(); });
        if (m_waiting.empty())
            return; // stopped, and everything written
        std::vector<Sighting> batch(std::make_move_iterator(m_waiting.begin()),
                                    std::make_move_iterator(m_waiting.end()));
        m_waiting.clear();
        lock.unlock();
        try {
            m_store->Import(batch);
        } catch (const Exception& failure) {
            if (m_report)
                m_report(failure);
        }
        lock.lock();
    }
}

} // namespace pinpost::store
