/*
 * Keeps one parsed hosts table and decides on each call, from a stat of the path, whether it still
 * stands for the file. Current tries the kept table under a short lock, then queues for the reload
 * lock, checks again, and only then reads and parses. The table, its identity and the settled flag
 * are replaced together, so a reader never pairs one file's table with another's identity.
 */
#include "HostsCache.h"

#include <sys/stat.h>

namespace pinpost::answers {

namespace {

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

bool HostsCache::Identity::Same(const Identity& other) const {
    // Two absent files are the same, so an absent file's empty table is kept too.
    if (!exists || !other.exists)
        return exists == other.exists;
    return device == other.device && inode == other.inode && size == other.size &&
           SameTime(modified, other.modified) && SameTime(changed, other.changed);
}

HostsCache::HostsCache(std::string path, std::size_t maxBytes)
    : m_path(std::move(path)), m_maxBytes(maxBytes) {}

HostsCache::Identity HostsCache::IdentityOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return {};
    return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

std::shared_ptr<const HostsTable> HostsCache::Current() const {
    Identity now = IdentityOf(m_path);
    {
        std::lock_guard lock(m_mutex);
        if (m_table && m_settled && now.Same(m_identity))
            return m_table;
    }
    std::lock_guard reload(m_reloadMutex);
    {
        // Another thread may have read it while this one waited.
        std::lock_guard lock(m_mutex);
        if (m_table && m_settled && now.Same(m_identity))
            return m_table;
    }
    // The identity is taken before the read: a change during the read is then seen next time.
    now = IdentityOf(m_path);
    auto table = std::make_shared<const HostsTable>(ReadHostsFile(m_path, m_maxBytes));
    timespec readAt{};
    clock_gettime(CLOCK_REALTIME, &readAt);
    // With a file modified at 100.7 s, a read at 101.2 s is not settled, since under a second has
    // passed, but one at 101.7 s is.
    const bool settled =
        !now.exists || readAt.tv_sec - now.modified.tv_sec > 1 ||
        (readAt.tv_sec - now.modified.tv_sec == 1 && readAt.tv_nsec >= now.modified.tv_nsec);
    std::lock_guard lock(m_mutex);
    m_table = table;
    m_identity = now;
    m_settled = settled;
    return table;
}

} // namespace pinpost::answers
