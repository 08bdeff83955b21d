#pragma once

#include <atomic>
#include <sys/types.h>
#include <thread>

namespace pinpost::bench {

// Resident memory of a process in KiB, from /proc: now, and the peak over its life.
long ResidentKiB(pid_t pid);
long PeakResidentKiB(pid_t pid);

// Samples a process's resident memory every 100 ms while it lives, keeping the largest.
class ResidentSampler {
public:
    explicit ResidentSampler(pid_t pid);
    ~ResidentSampler();
    ResidentSampler(const ResidentSampler&) = delete;
    ResidentSampler& operator=(const ResidentSampler&) = delete;

    long LargestKiB();

private:
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_largest{0};
    std::thread m_thread;
};

} // namespace pinpost::bench
