#include "ProcessMemory.h"

#include <chrono>
#include <fstream>
#include <string>

namespace pinpost::bench {

namespace {

long StatusField(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(name + ":")) {
            return std::stol(line.substr(name.size() + 1));
        }
    }
    return 0;
}

} // namespace

long ResidentKiB(pid_t pid) {
    return StatusField(pid, "VmRSS");
}

long PeakResidentKiB(pid_t pid) {
    return StatusField(pid, "VmHWM");
}

ResidentSampler::ResidentSampler(pid_t pid) {
    m_thread = std::thread([this, pid] {
        while (!m_stop) {
            const long now = ResidentKiB(pid);
            if (now > m_largest) {
                m_largest = now;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
}

ResidentSampler::~ResidentSampler() {
    m_stop = true;
    m_thread.join();
}

long ResidentSampler::LargestKiB() {
    return m_largest;
}

} // namespace pinpost::bench
