#include "StoreImport.h"

#include "CofRecords.h"
#include "Exception.h"
#include "ForwardDnsLines.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace pinpost::store {

namespace {

constexpr std::string_view kStandardInput = "-";
constexpr std::size_t kChunk = 1 << 20;
// A longer line is bad; it is passed over without being held.
constexpr std::size_t kLongestLine = 1 << 16;
constexpr std::uint64_t kProgressEvery = 1 << 16; // lines

struct GzipCloser {
    void operator()(gzFile file) const { gzclose(file); }
};

// What a path that is not a regular file names: an import reads its size and reads it once.
std::string NotAFile(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder, not a file";
    if (S_ISFIFO(mode))
        return "a pipe, not a file";
    if (S_ISSOCK(mode))
        return "a socket, not a file";
    return "a device, not a file";
}

// A gzip file or, as zlib reads them too, a plain one.
class CompressedInput {
public:
    explicit CompressedInput(const std::string& path) : m_path(path) {
        if (path == kStandardInput) {
            // Its size is unknown; zlib reads a pipe as it reads a file.
            m_path = "standard input";
            const int fd = ::dup(STDIN_FILENO);
            m_file.reset(fd < 0 ? nullptr : gzdopen(fd, "rb"));
            if (!m_file) {
                if (fd >= 0)
                    ::close(fd);
                throw Exception("standard input: " + std::string(std::strerror(errno)));
            }
            gzbuffer(m_file.get(), 1 << 17);
            return;
        }
        struct stat about {};
        if (stat(path.c_str(), &about) != 0)
            throw Exception(path + ": " + std::strerror(errno));
        if (!S_ISREG(about.st_mode))
            throw Exception(path + ": " + NotAFile(about.st_mode));
        m_size = static_cast<std::uint64_t>(about.st_size);
        m_file.reset(gzopen(path.c_str(), "rb"));
        if (!m_file)
            throw Exception(path + ": " + std::strerror(errno));
        gzbuffer(m_file.get(), 1 << 17);
    }

    // Up to `room` bytes into `into`; 0 at the end. Throws when the data is damaged or cut short.
    std::size_t Read(char* into, std::size_t room) {
        const int got = gzread(m_file.get(), into, static_cast<unsigned>(room));
        // Data read before a cut or damage comes first; the failure shows on the next read.
        if (got > 0)
            return static_cast<std::size_t>(got);
        int code = Z_OK;
        const char* message = gzerror(m_file.get(), &code);
        if (code == Z_BUF_ERROR)
            throw Exception(m_path + ": the compressed data ends early");
        if (got < 0 || code != Z_OK)
            throw Exception(m_path + ": the compressed data is damaged (" + message + ")");
        return 0;
    }

    std::uint64_t BytesRead() const {
        const z_off_t at = gzoffset(m_file.get());
        return at < 0 ? 0 : static_cast<std::uint64_t>(at);
    }
    std::uint64_t Size() const { return m_size; }

private:
    std::string m_path;
    std::uint64_t m_size = 0;
    std::unique_ptr<gzFile_s, GzipCloser> m_file;
};

// Writes batches into the store on a thread of its own, one at a time, while the next one is
// read and parsed: reading and writing each take about half of an import's time.
class BatchWriter {
public:
    explicit BatchWriter(PassiveDnsStore& store) : m_store(store), m_thread([this] { Work(); }) {}

    ~BatchWriter() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // Takes the batch (leaving it empty) once the one before is written. Throws the failure of
    // an earlier write.
    void Hand(std::vector<Sighting>& batch, std::vector<PairRecord>& records) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_busy; });
        if (m_failure)
            std::rethrow_exception(m_failure);
        m_pending.swap(batch);
        m_pendingRecords.swap(records);
        batch.clear();
        records.clear();
        m_busy = true;
        m_changed.notify_all();
    }

    // Waits for the last batch to be written; throws its failure.
    void Drain() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_busy; });
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    void Work() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_busy || m_stop; });
            if (!m_busy)
                return;
            lock.unlock();
            std::exception_ptr failure;
            try {
                m_store.Import(m_pending, m_pendingRecords);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            m_failure = failure;
            m_busy = false;
            m_changed.notify_all();
        }
    }

    PassiveDnsStore& m_store;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Sighting> m_pending;
    std::vector<PairRecord> m_pendingRecords;
    bool m_busy = false;
    bool m_stop = false;
    std::exception_ptr m_failure;
    std::thread m_thread; // last: starts once the rest is ready
};

// The lines of the input into the store, batch by batch.
ImportCounts ImportLines(CompressedInput& input, PassiveDnsStore& store, UnixSeconds importedAt,
                         ImportListener& listener, std::size_t batchSize) {
    ForwardDnsLineReader reader(importedAt);
    CofLineReader cofReader(importedAt);
    BatchWriter writer(store);
    ImportCounts counts;
    std::vector<Sighting> batch;
    std::vector<PairRecord> records; // from COF lines
    batch.reserve(batchSize);
    std::string why;
    std::string buffer(kChunk, '\0');
    std::size_t held = 0;  // bytes of buffer holding the unfinished line
    bool overlong = false; // inside a line already found too long

    const auto takeLine = [&](std::string_view line) {
        ++counts.lines;
        if (overlong || line.size() > kLongestLine) {
            overlong = false;
            ++counts.bad;
            listener.BadLine(counts.lines, line.substr(0, 80), "the line is too long");
        } else {
            switch (IsCofLine(line) ? cofReader.Read(line, records, why)
                                    : reader.Read(line, batch, why)) {
            case LineVerdict::Observed:
                break;
            case LineVerdict::Skipped:
                ++counts.skipped;
                break;
            case LineVerdict::Bad:
                ++counts.bad;
                listener.BadLine(counts.lines, line, why);
                break;
            case LineVerdict::Blank:
                break;
            }
        }
        if (batch.size() + records.size() >= batchSize) {
            counts.sightings += batch.size() + records.size();
            writer.Hand(batch, records);
            batch.reserve(batchSize);
        }
        if (counts.lines % kProgressEvery == 0)
            listener.Progress(input.BytesRead(), input.Size(), counts);
    };

    const auto finish = [&] {
        counts.sightings += batch.size() + records.size();
        writer.Hand(batch, records);
        writer.Drain();
    };

    for (;;) {
        std::size_t got = 0;
        try {
            got = input.Read(buffer.data() + held, buffer.size() - held);
        } catch (const Exception&) {
            // The whole lines read before the damage are good: keep them.
            finish();
            throw;
        }
        if (got == 0)
            break;
        const std::string_view chunk(buffer.data(), held + got);
        std::size_t start = 0;
        for (std::size_t end; (end = chunk.find('\n', start)) != std::string_view::npos;
             start = end + 1)
            takeLine(chunk.substr(start, end - start));
        held = chunk.size() - start;
        std::memmove(buffer.data(), buffer.data() + start, held);
        if (held > kLongestLine) {
            // Keep only the start of the line, to show it.
            overlong = true;
            held = 80;
        }
    }
    if (held > 0)
        takeLine(std::string_view(buffer.data(), held));
    finish();
    listener.Progress(input.BytesRead(), input.Size(), counts);
    return counts;
}

} // namespace

ImportCounts ImportFile(PassiveDnsStore& store, const std::string& path, UnixSeconds importedAt,
                        ImportListener& listener, std::size_t batchSize) {
    CompressedInput input(path);
    ImportCounts counts;
    store.FillWithIndexesDeferred(
        [&] { counts = ImportLines(input, store, importedAt, listener, batchSize); });
    return counts;
}

} // namespace pinpost::store
