#pragma once

#include "HostsFile.h"

#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

namespace pinpost::answers {

// A hosts file's table, parsed once and parsed again only when the file changes: each answer
// costs a stat(2) of the path instead of reading and parsing the whole file. A change is a
// different device, inode, size, modification or status-change time (a file replaced by rename
// or edited in place), or the file appearing or going. A file whose modification time is less
// than a second before it was read is read again on the next call, since a same-size edit
// within the file system's clock tick would leave its times as they were. Safe to use from
// many threads at once; a reader holds the lock only to copy a pointer, and one thread at a
// time re-reads while the others keep answering from the table they had.
class HostsCache {
public:
    // Reads the first `maxBytes` of the file (ReadHostsFile), when asked first.
    explicit HostsCache(std::string path, std::size_t maxBytes = 1 << 20);

    // The table of the file as it is now; an empty one while it is absent or not a regular
    // file.
    std::shared_ptr<const HostsTable> Current() const;

private:
    struct Identity {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool Same(const Identity& other) const;
    };
    static Identity IdentityOf(const std::string& path);

    std::string m_path;
    std::size_t m_maxBytes;
    mutable std::mutex m_mutex;       // guards the three members below, held only to copy them
    mutable std::mutex m_reloadMutex; // one re-read at a time
    mutable std::shared_ptr<const HostsTable> m_table;
    mutable Identity m_identity;
    mutable bool m_settled = false; // whether m_identity may be trusted to tell a change
};

} // namespace pinpost::answers
