/*
 * Loads data files into the passive-DNS store, either each once or by following a single file
 * until a signal. RunImport opens the store, then gives each file a fresh ImportReport, which the
 * store's import calls back with bad lines and progress; the summary is printed from the counts it
 * returns. A failure in one file is caught inside the loop, so the later files still load, while a
 * failure to open the store ends the run. Follow uses the same reporter, but ends through the flag
 * that the signal handler sets.
 */
#include "ImportCommand.h"

#include "Exception.h"
#include "FollowImport.h"
#include "PassiveDnsStore.h"
#include "StoreImport.h"
#include "TerminalText.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace pinpost::daemon {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kBadLinesShown = 5;

class ImportReport final : public store::ImportListener {
public:
    ImportReport(std::string path, bool onTerminal, std::ostream& err)
        : m_path(std::move(path)), m_onTerminal(onTerminal), m_err(err) {}

    void BadLine(std::uint64_t lineNumber, std::string_view line, std::string_view why) override {
        // Counting goes on past the limit, so the equality below holds only once and the closing
        // notice is printed a single time, after the fifth line.
        if (++m_badShown > kBadLinesShown)
            return;
        ClearProgress();
        m_err << "pinpostd import: " << m_path << ":" << lineNumber << ": " << why << ": "
              << Printable(line) << "\n";
        if (m_badShown == kBadLinesShown)
            m_err << "pinpostd import: " << m_path << ": further bad lines are only counted\n";
    }

    void Progress(std::uint64_t bytesRead, std::uint64_t bytesTotal,
                  const store::ImportCounts& counts) override {
        if (!m_onTerminal)
            return;
        const Clock::time_point now = Clock::now();
        // At most five redraws a second. The first call draws at once, and so does the first after
        // ClearProgress, since m_shown is then false.
        if (m_shown && now - m_lastShown < std::chrono::milliseconds(200))
            return;
        m_lastShown = now;
        m_shown = true;
        const double seconds = Elapsed();
        const double rate = seconds > 0 ? static_cast<double>(counts.sightings) / seconds : 0;
        // A total of zero counts as fully read, which avoids the division and also leaves out the
        // time left.
        const double share =
            bytesTotal > 0 ? static_cast<double>(bytesRead) / static_cast<double>(bytesTotal) : 1;
        m_err << "\r\x1b[K" << m_path << ": " << static_cast<int>(share * 100) << "% ("
              << bytesRead / 1000000 << " of " << bytesTotal / 1000000 << " MB), "
              << Grouped(counts.sightings) << " rows, " << Grouped(static_cast<std::uint64_t>(rate))
              << " rows/s";
        // Assumes the rest goes at the pace so far: 30 s spent at a share of 0.25 leaves 30 * 0.75
        // / 0.25 = 90 s, shown as "1:30". Up to 1% read, no estimate is given.
        if (share > 0.01 && share < 1)
            m_err << ", " << Minutes(seconds * (1 - share) / share) << " left";
        m_err.flush();
    }

    void ClearProgress() {
        if (m_shown)
            m_err << "\r\x1b[K";
        m_shown = false;
    }

    double Elapsed() const { return std::chrono::duration<double>(Clock::now() - m_start).count(); }

private:
    std::string m_path;
    bool m_onTerminal;
    std::ostream& m_err;
    // Runs from construction, so each file needs a report of its own for its time and rate to be
    // right.
    Clock::time_point m_start = Clock::now();
    // Has a meaning only while m_shown is true.
    Clock::time_point m_lastShown;
    bool m_shown = false;
    std::uint64_t m_badShown = 0;
};

std::atomic<bool> g_stopFollowing{false};

// Runs in signal context, so it does no more than set the flag; printing and closing the store are
// left to Follow.
extern "C" void StopFollowing(int) {
    g_stopFollowing = true;
}

// `pinpostd import --follow FILE`: until SIGINT or SIGTERM.
int Follow(const std::string& location, const std::string& file, std::ostream& out,
           std::ostream& err) {
    // The handlers are in place before the store opens, so a signal from here on sets the flag
    // instead of killing the process.
    struct sigaction stop {};
    stop.sa_handler = StopFollowing;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    try {
        const auto store = store::PassiveDnsStore::Open(location);
        // Passing false for the terminal turns Progress off; bad lines are still shown.
        ImportReport report(file, false, err);
        out << "pinpostd import: following " << file << " into " << store->Description()
            << " until interrupted" << std::endl;
        const store::ImportCounts counts = store::FollowFile(*store, file, report, g_stopFollowing);
        out << "pinpostd import: " << file << ": " << counts.sightings << " rows, " << counts.bad
            << " bad lines, " << counts.skipped << " records of other types" << std::endl;
    } catch (const Exception& failure) {
        err << "pinpostd import: " << failure.Message() << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int RunImport(const ImportOptions& options, std::ostream& out, std::ostream& err) {
    const std::string& location = options.storeLocation;
    const std::vector<std::string>& files = options.files;
    // Only the first file is followed, and the list must not be empty here.
    if (options.follow)
        return Follow(location, files.front(), out, err);

    const bool onTerminal = isatty(STDERR_FILENO) == 1;
    int status = 0;
    try {
        const auto store = store::PassiveDnsStore::Open(location);
        // Taken once, so every file of the run is imported with the same time.
        const UnixSeconds importedAt = std::time(nullptr);
        for (const std::string& file : files) {
            ImportReport report(file, onTerminal, err);
            try {
                const store::ImportCounts counts =
                    store::ImportFile(*store, file, importedAt, report);
                report.ClearProgress();
                const double seconds = report.Elapsed();
                out << "pinpostd import: " << file << ": " << counts.sightings << " rows, "
                    << counts.bad << " bad lines, " << counts.skipped
                    << " records of other types, in " << static_cast<int>(seconds * 10) / 10.0
                    << " s ("
                    << static_cast<std::uint64_t>(seconds > 0 ? counts.sightings / seconds : 0)
                    << " rows/s)" << std::endl;
            } catch (const Exception& failure) {
                // Wipes the unfinished progress line first, or the message would be appended to
                // it.
                report.ClearProgress();
                err << "pinpostd import: " << failure.Message() << "\n";
                status = 1;
            }
        }
        out << "pinpostd import: " << store->Description() << " holds " << store->CountPairs()
            << " names at addresses" << std::endl;
    } catch (const Exception& failure) {
        err << "pinpostd import: " << failure.Message() << "\n";
        return 1;
    }
    return status;
}

} // namespace pinpost::daemon
