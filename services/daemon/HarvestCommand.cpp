#include "HarvestCommand.h"

#include "Exception.h"
#include "Harvester.h"
#include "NamesList.h"
#include "PassiveDnsStore.h"
#include "SeenNames.h"
#include "TerminalText.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace pinpost::daemon {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kBadLinesShown = 5;
// The store is written in transactions of about this many sightings, or of what came in this
// long, whichever is first: each transaction writes every page it touched, and the sightings of
// a harvest land all over the table and its indexes, so that a transaction of a thousand rows
// writes nearly as many pages as one of tens of thousands.
constexpr std::size_t kGatherSightings = 32768;
constexpr Clock::duration kGatherFor = std::chrono::seconds(1);
// Sightings waiting for the store before the harvest waits for it: answers keep coming while the
// store is written, and none is dropped.
constexpr std::size_t kMostSightingsWaiting = 4 * kGatherSightings;

// The names of the lists, read a line at a time as the harvest asks for them: each name once
// (the first time it is listed), less those known since --since. Bad lines are counted, and the
// first few of each file shown.
class ListedNames {
public:
    ListedNames(const std::vector<std::string>& files, const harvest::SeenNames* known,
                std::ostream& err)
        : m_files(files), m_known(known), m_err(err) {
        std::error_code error;
        for (const std::string& file : files) {
            if (file == "-" || !std::filesystem::is_regular_file(file, error)) {
                m_bytesTotal = 0; // not all sizes known: no share read to show
                break;
            }
            m_bytesTotal += std::filesystem::file_size(file, error);
        }
    }

    // Called before a read that may wait (see MayWait).
    void BeforeWaiting(std::function<void()> call) { m_beforeWaiting = std::move(call); }

    // The next name to ask; false once the lists are read to their ends.
    bool Next(std::string& name) {
        for (;;) {
            if (m_beforeWaiting && MayWait())
                m_beforeWaiting();
            if (!m_in && !OpenNext())
                return false;
            if (!std::getline(*m_in, m_line)) {
                if (m_in->bad()) {
                    Say() << "pinpostd harvest: " << m_files[m_file]
                          << " could not be read to its end\n";
                    m_allRead = false;
                }
                Close();
                continue;
            }
            ++m_lineNumber;
            m_bytesRead += m_line.size() + 1;
            switch (store::ReadNamesListLine(m_line, name)) {
            case store::NamesListLine::Name:
                if (!m_listed.Insert(name))
                    break;
                if (m_known && m_known->Contains(name)) {
                    ++m_knownCount;
                    break;
                }
                return true;
            case store::NamesListLine::Nothing:
                break;
            case store::NamesListLine::Bad:
                if (++m_badInFile <= kBadLinesShown)
                    Say() << "pinpostd harvest: " << m_files[m_file] << ":" << m_lineNumber
                          << ": no host name: " << Printable(m_line) << "\n";
                ++m_badLines;
                break;
            }
        }
    }

private:
    // Whether reading the next line may wait: a list that is no regular file (a pipe, a
    // terminal) with nothing of it buffered, or one still to be opened (a named pipe waits for
    // its writer).
    bool MayWait() const {
        if (m_in == nullptr)
            return true;
        return !m_inRegularFile && m_in->rdbuf()->in_avail() <= 0;
    }

public:
    std::uint64_t Listed() const { return m_listed.Size(); }
    std::uint64_t BadLines() const { return m_badLines; }
    std::uint64_t Known() const { return m_knownCount; }
    bool AllRead() const { return m_allRead; }
    // The share of the lists read so far, when every list is a file of known size.
    std::optional<double> ShareRead() const {
        if (m_bytesTotal == 0)
            return std::nullopt;
        return std::min(1.0, static_cast<double>(m_bytesRead) / static_cast<double>(m_bytesTotal));
    }
    // Said while a progress line stands on the terminal: a message first clears it.
    void ProgressShown(bool shown) { m_progressShown = shown; }
    bool ProgressShown() const { return m_progressShown; }

private:
    bool OpenNext() {
        while (++m_file < m_files.size()) {
            const std::string& file = m_files[m_file];
            m_lineNumber = 0;
            m_badInFile = 0;
            std::error_code error;
            m_inRegularFile = file != "-" && std::filesystem::is_regular_file(file, error);
            if (file == "-") {
                m_in = &std::cin;
                return true;
            }
            m_opened.open(file, std::ios::binary);
            if (m_opened) {
                m_in = &m_opened;
                return true;
            }
            Say() << "pinpostd harvest: " << file
                  << " cannot be read: check its name and that you may read it\n";
            m_opened.clear();
            m_allRead = false;
        }
        return false;
    }

    void Close() {
        if (m_in == &m_opened)
            m_opened.close();
        m_opened.clear();
        m_in = nullptr;
    }

    std::ostream& Say() {
        if (m_progressShown) {
            m_err << "\r\x1b[K";
            m_progressShown = false;
        }
        return m_err;
    }

    const std::vector<std::string>& m_files;
    const harvest::SeenNames* m_known;
    std::ostream& m_err;
    std::size_t m_file = static_cast<std::size_t>(-1); // the one being read
    std::ifstream m_opened;
    std::istream* m_in = nullptr;
    bool m_inRegularFile = false; // m_in is: reading it never waits
    std::function<void()> m_beforeWaiting;
    std::string m_line;
    std::uint64_t m_lineNumber = 0, m_badInFile = 0, m_badLines = 0, m_knownCount = 0;
    std::uint64_t m_bytesRead = 0, m_bytesTotal = 0;
    harvest::SeenNames m_listed;
    bool m_allRead = true;
    bool m_progressShown = false;
};

// The names the store has known since `since`.
std::unique_ptr<harvest::SeenNames> KnownSince(const store::PassiveDnsStore& store,
                                               UnixSeconds since) {
    auto known = std::make_unique<harvest::SeenNames>();
    store.NamesSince(since, [&](const std::string& name) { known->Insert(name); });
    return known;
}

// Writes batches of sightings into the store on a thread of its own, so that the answers are
// read while the store writes, gathering them into large transactions. The harvest waits when
// the store falls far behind.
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
        m_changed.wait(lock, [&] { return m_failure || m_waiting.size() < kMostSightingsWaiting; });
        if (m_failure)
            std::rethrow_exception(m_failure);
        const bool first = m_waiting.empty();
        if (first)
            m_firstWaiting = Clock::now();
        m_waiting.insert(m_waiting.end(), std::make_move_iterator(batch.begin()),
                         std::make_move_iterator(batch.end()));
        batch.clear();
        // The writer wakes for the first batch (to know when to write it) and for a full one.
        if (first || m_waiting.size() >= kGatherSightings)
            m_changed.notify_all();
    }

    // Returns once every batch is written; throws the store's failure.
    void Finish() {
        std::unique_lock lock(m_mutex);
        m_finishing = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_failure || (m_waiting.empty() && !m_writing); });
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    void Work() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_failure || (m_waiting.empty() && m_stop))
                return;
            if (m_waiting.empty()) {
                m_changed.wait(lock);
                continue;
            }
            const Clock::time_point due = m_firstWaiting + kGatherFor;
            if (!m_stop && !m_finishing && m_waiting.size() < kGatherSightings &&
                Clock::now() < due) {
                m_changed.wait_until(lock, due);
                continue;
            }
            // Everything waiting goes in one transaction: the further the store falls behind,
            // the fewer commits it makes.
            std::vector<store::Sighting> batch;
            batch.swap(m_waiting);
            m_changed.notify_all(); // room for more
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
    std::vector<store::Sighting> m_waiting;
    Clock::time_point m_firstWaiting;
    std::exception_ptr m_failure;
    bool m_writing = false;
    bool m_finishing = false; // every batch is in: write what waits at once
    bool m_stop = false;
    std::thread m_thread; // last: starts once the rest is ready
};

} // namespace

int RunHarvest(const HarvestOptions& options, std::ostream& out, std::ostream& err) {
    try {
        const auto store = store::PassiveDnsStore::Open(options.storeLocation);
        const auto known = options.since ? KnownSince(*store, *options.since) : nullptr;
        ListedNames lists(options.files, known.get(), err);

        harvest::Harvester harvester(options.resolving);
        const bool onTerminal = isatty(STDERR_FILENO) == 1;
        const Clock::time_point start = Clock::now();
        const UnixSeconds startedAt = std::time(nullptr);
        const auto seconds = [&] {
            return std::chrono::duration<double>(Clock::now() - start).count();
        };
        const auto progress = [&](const harvest::HarvestCounts& counts) {
            if (!onTerminal)
                return;
            const double elapsed = seconds();
            const double rate = elapsed > 0 ? static_cast<double>(counts.names) / elapsed : 0;
            err << "\r\x1b[Kpinpostd harvest: " << Grouped(counts.names) << " names asked, "
                << Grouped(counts.sightings) << " sightings, " << Grouped(counts.unanswered)
                << " unanswered, " << Grouped(static_cast<std::uint64_t>(rate)) << " names/s";
            // The lists are read as the names are asked: the share read tells the time left.
            if (const auto share = lists.ShareRead(); share && *share > 0 && *share < 1) {
                err << ", " << static_cast<int>(*share * 100) << "% of the list read, "
                    << Minutes(elapsed * (1 - *share) / *share) << " left";
            }
            err.flush();
            lists.ProgressShown(true);
        };

        // Queries started go out together when the harvest waits for answers; should it wait
        // for more of a list first, they go out before.
        lists.BeforeWaiting([&] { harvester.SendStarted(); });
        harvest::HarvestCounts counts;
        // Into an empty store, as an import does: its two indexes are built once at the end,
        // sorted, which costs less than keeping them up to date row by row (about an eighth of
        // a harvest's CPU) while the answers are read.
        store->FillWithIndexesDeferred([&] {
            StoreWriter writer(*store);
            counts = harvester.Run(
                [&](std::string& name) { return lists.Next(name); },
                [&](std::vector<store::Sighting>& batch) { writer.Write(batch); }, progress);
            writer.Finish();
        });
        if (lists.ProgressShown())
            err << "\r\x1b[K";
        const double elapsed = seconds();
        out << "pinpostd harvest: " << lists.Listed() << " names listed, " << lists.BadLines()
            << " bad lines, " << lists.Known() << " known since --since; " << counts.names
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
        return counts.unanswered == 0 && lists.AllRead() ? 0 : 1;
    } catch (const Exception& failure) {
        err << "pinpostd harvest: " << failure.Message() << "\n";
        return 1;
    }
}

} // namespace pinpost::daemon
