#include "FollowImport.h"

#include "ForwardDnsLines.h"

#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace pinpost::store {

namespace {

constexpr std::size_t kReadSize = 64 * 1024;
// A line longer than this is no log line: it is passed over, up to its newline.
constexpr std::size_t kLongestLine = 64 * 1024;

class FollowedFile {
public:
    ~FollowedFile() { Close(); }
    bool Open(const std::string& path) {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        struct stat info {};
        ::fstat(m_fd, &info);
        m_device = info.st_dev;
        m_inode = info.st_ino;
        m_offset = 0;
        return true;
    }
    void Close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    bool IsOpen() const { return m_fd >= 0; }
    // Bytes read into `into`; 0 at the end for now.
    std::size_t Read(char* into, std::size_t room) {
        const ssize_t got = ::read(m_fd, into, room);
        if (got <= 0)
            return 0;
        m_offset += static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
    }
    // The name now names another file (rotated), none, or this one cut shorter than was read.
    bool Replaced(const std::string& path) const {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            return false; // rotated away, the new one not made yet: read on until it is
        return info.st_dev != m_device || info.st_ino != m_inode;
    }
    bool Truncated() const {
        struct stat info {};
        return ::fstat(m_fd, &info) == 0 && static_cast<std::uint64_t>(info.st_size) < m_offset;
    }
    void Rewind() {
        ::lseek(m_fd, 0, SEEK_SET);
        m_offset = 0;
    }
    std::uint64_t Offset() const { return m_offset; }

private:
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::uint64_t m_offset = 0;
};

} // namespace

ImportCounts FollowFile(PassiveDnsStore& store, const std::string& path, ImportListener& listener,
                        const std::atomic<bool>& stop, std::chrono::milliseconds pollEvery,
                        std::size_t batchSize) {
    ImportCounts counts;
    std::vector<Sighting> batch;
    std::string why;
    std::string partial; // the start of a line whose newline has not come yet
    bool skippingLongLine = false;
    auto reader = std::make_unique<ForwardDnsLineReader>(std::time(nullptr));
    FollowedFile file;

    const auto write = [&] {
        if (!batch.empty()) {
            counts.sightings += batch.size();
            store.Import(batch);
            batch.clear();
        }
    };
    const auto readLine = [&](std::string_view line) {
        ++counts.lines;
        why.clear();
        switch (reader->Read(line, batch, why)) {
        case LineVerdict::Bad:
            ++counts.bad;
            listener.BadLine(counts.lines, line, why);
            break;
        case LineVerdict::Skipped:
            ++counts.skipped;
            break;
        case LineVerdict::Blank:
        case LineVerdict::Observed:
            break;
        }
        if (batch.size() >= batchSize)
            write();
    };
    const auto startFile = [&] {
        partial.clear();
        skippingLongLine = false;
        reader = std::make_unique<ForwardDnsLineReader>(std::time(nullptr));
    };

    std::vector<char> buffer(kReadSize);
    while (!stop) {
        if (!file.IsOpen()) {
            if (!file.Open(path)) {
                std::this_thread::sleep_for(pollEvery);
                continue;
            }
            startFile();
        }
        const std::size_t got = file.Read(buffer.data(), buffer.size());
        if (got > 0) {
            std::string_view chunk(buffer.data(), got);
            for (std::size_t newline; (newline = chunk.find('\n')) != std::string_view::npos;) {
                if (!skippingLongLine) {
                    if (partial.empty()) {
                        readLine(chunk.substr(0, newline));
                    } else {
                        partial.append(chunk.substr(0, newline));
                        readLine(partial);
                        partial.clear();
                    }
                }
                skippingLongLine = false;
                chunk.remove_prefix(newline + 1);
            }
            if (!skippingLongLine)
                partial.append(chunk);
            if (partial.size() > kLongestLine) {
                ++counts.bad;
                listener.BadLine(counts.lines + 1, partial, "a line longer than 64 KiB");
                partial.clear();
                skippingLongLine = true;
            }
            listener.Progress(file.Offset(), file.Offset(), counts);
            continue;
        }
        // Nothing more for now: what was read goes to the store, then the file is looked at.
        write();
        if (file.Truncated()) {
            file.Rewind();
            startFile();
            continue;
        }
        if (file.Replaced(path)) {
            // The old file was read to its end just now; a line it left unfinished stays so.
            file.Close();
            continue;
        }
        std::this_thread::sleep_for(pollEvery);
    }
    write();
    return counts;
}

} // namespace pinpost::store
