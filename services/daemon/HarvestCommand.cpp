#include "HarvestCommand.h"

#include "Exception.h"
#include "Harvester.h"
#include "NamesList.h"
#include "PassiveDnsStore.h"
#include "TerminalText.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <exception>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace pinpost::daemon {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kBadLinesShown = 5;
// Batches waiting for the store before the harvest waits for it: answers keep coming while the
// store is written, and none is dropped.
constexpr std::size_t kMostBatchesWaiting = 16;

// The names of the lists, each once, in the order first listed. Bad lines are counted, and the
// first of each file shown.
struct NamesToAsk {
    std::vector<std::string> names;
    std::uint64_t badLines = 0;
    bool allRead = true;
};

NamesToAsk ReadLists(const std::vector<std::string>& files, std::ostream& err) {
    NamesToAsk lists;
    std::unordered_set<std::string> listed;
    for (const std::string& file : files) {
        std::ifstream opened;
        std::istream* in = &std::cin;
        if (file != "-") {
            opened.open(file, std::ios::binary);
            if (!opened) {
                err << "pinpostd harvest: " << file
                    << " cannot be read: check its name and that you may read it\n";
                lists.allRead = false;
                continue;
            }
            in = &opened;
        }
        std::string line, name;
        std::uint64_t lineNumber = 0, bad = 0;
        while (std::getline(*in, line)) {
            ++lineNumber;
            switch (store::ReadNamesListLine(line, name)) {
            case store::NamesListLine::Name:
                if (listed.insert(name).second)
                    lists.names.push_back(name);
                break;
            case store::NamesListLine::Nothing:
                break;
            case store::NamesListLine::Bad:
                if (++bad <= kBadLinesShown)
                    err << "pinpostd harvest: " << file << ":" << lineNumber
                        << ": no host name: " << Printable(line) << "\n";
                break;
            }
        }
        if (in->bad()) {
            err << "pinpostd harvest: " << file << " could not be read to its end\n";
            lists.allRead = false;
        }
        lists.badLines += bad;
    }
    return lists;
}

// Leaves out the names the store has known since `since`; returns how many.
std::uint64_t LeaveOutKnown(const store::PassiveDnsStore& store, UnixSeconds since,
                            std::vector<std::string>& names) {
    std::unordered_set<std::string> unknown(names.begin(), names.end());
    std::uint64_t known = 0;
    store.NamesSince(since, [&](const std::string& name) { known += unknown.erase(name); });
    if (known > 0)
        std::erase_if(names, [&](const std::string& name) { return !unknown.contains(name); });
    return known;
}

// Writes batches of sightings into the store on a thread of its own, so that the answers are
// read while the store writes. The harvest waits when the store falls far behind.
class StoreWriter {
public:
    explicit StoreWriter(store::PassiveDnsStore& store)
        : m_store(store), m_thread([this] { Work(); }) {}
    ~StoreWriter() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // Takes the batch. Throws the store's failure, once one write has failed.
    void Write(std::vector<store::Sighting>& batch) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_failure || m_waiting.size() < kMostBatchesWaiting; });
        if (m_failure)
            std::rethrow_exception(m_failure);
        m_waiting.push_back(std::move(batch));
        batch.clear();
        m_changed.notify_all();
    }

    // Returns once every batch is written; throws the store's failure.
    void Finish() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_failure || (m_waiting.empty() && !m_writing); });
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    void Work() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_stop || !m_waiting.empty(); });
            if (m_waiting.empty() || m_failure)
                return;
            std::vector<store::Sighting> batch = std::move(m_waiting.front());
            m_waiting.pop_front();
            m_writing = true;
            lock.unlock();
            std::exception_ptr failure;
            try {
                m_store.Import(batch);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            m_writing = false;
            m_failure = failure;
            m_changed.notify_all();
        }
    }

    store::PassiveDnsStore& m_store;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<store::Sighting>> m_waiting;
    std::exception_ptr m_failure;
    bool m_writing = false;
    bool m_stop = false;
    std::thread m_thread; // last: starts once the rest is ready
};

} // namespace

int RunHarvest(const HarvestOptions& options, std::ostream& out, std::ostream& err) {
    try {
        const auto store = store::PassiveDnsStore::Open(options.storeLocation);
        NamesToAsk lists = ReadLists(options.files, err);
        const std::uint64_t listed = lists.names.size();
        const std::uint64_t known =
            options.since ? LeaveOutKnown(*store, *options.since, lists.names) : 0;

        harvest::Harvester harvester(
            {options.servers, options.rate, options.inFlight, options.tries, options.timeout});
        const bool onTerminal = isatty(STDERR_FILENO) == 1;
        const Clock::time_point start = Clock::now();
        const UnixSeconds startedAt = std::time(nullptr);
        const auto seconds = [&] {
            return std::chrono::duration<double>(Clock::now() - start).count();
        };
        const std::uint64_t toAsk = lists.names.size();
        bool progressShown = false;
        const auto progress = [&](const harvest::HarvestCounts& counts) {
            if (!onTerminal)
                return;
            const double elapsed = seconds();
            const double rate = elapsed > 0 ? static_cast<double>(counts.names) / elapsed : 0;
            err << "\r\x1b[Kpinpostd harvest: " << Grouped(counts.names) << " of " << Grouped(toAsk)
                << " names, " << Grouped(counts.sightings) << " sightings, "
                << Grouped(counts.unanswered) << " unanswered, "
                << Grouped(static_cast<std::uint64_t>(rate)) << " names/s";
            if (rate > 0 && counts.names < toAsk)
                err << ", " << Minutes(static_cast<double>(toAsk - counts.names) / rate) << " left";
            err.flush();
            progressShown = true;
        };

        harvest::HarvestCounts counts;
        {
            StoreWriter writer(*store);
            counts = harvester.Run(
                lists.names, [&](std::vector<store::Sighting>& batch) { writer.Write(batch); },
                progress);
            writer.Finish();
        }
        if (progressShown)
            err << "\r\x1b[K";
        const double elapsed = seconds();
        out << "pinpostd harvest: " << listed << " names listed, " << lists.badLines
            << " bad lines, " << known << " known since --since; " << counts.names
            << " asked: " << counts.withAddresses << " with addresses, " << counts.without
            << " without, " << counts.unanswered << " unanswered; " << counts.sightings
            << " sightings, in " << static_cast<int>(elapsed * 10) / 10.0 << " s ("
            << static_cast<std::uint64_t>(elapsed > 0 ? counts.names / elapsed : 0) << " names/s)"
            << std::endl;
        if (counts.unanswered > 0) {
            err << "pinpostd harvest: " << counts.unanswered
                << " names went unanswered: check the resolver, then run the same command with "
                   "--since "
                << startedAt << " to ask only those\n";
        }
        return counts.unanswered == 0 && lists.allRead ? 0 : 1;
    } catch (const Exception& failure) {
        err << "pinpostd harvest: " << failure.Message() << "\n";
        return 1;
    }
}

} // namespace pinpost::daemon
