/*
 * Cuts lines out of a buffer that is refilled with read() only when it holds neither a full line
 * nor a full-length piece. m_start separates what was handed out from what is pending, and
 * persists between calls together with the buffer.
 */
#include "LineReader.h"

#include <cerrno>
#include <unistd.h>

namespace pinpost::cli {

namespace {

constexpr std::size_t kReadSize = 64 * 1024;

} // namespace

LineReader::LineReader(int fd, std::size_t maxLine) : m_fd(fd), m_maxLine(maxLine) {}

std::optional<std::string> LineReader::Next() {
    std::size_t searchFrom = m_start;
    while (true) {
        const std::size_t lf = m_buffer.find('\n', searchFrom);
        const std::size_t available = m_buffer.size() - m_start;
        // The last case hands out a final line that has no LF.
        if (lf != std::string::npos || available >= m_maxLine || (m_ended && available > 0)) {
            std::size_t end = lf != std::string::npos ? lf : m_buffer.size();
            end = std::min(end, m_start + m_maxLine);
            std::string line = m_buffer.substr(m_start, end - m_start);
            m_start = end < m_buffer.size() && m_buffer[end] == '\n' ? end + 1 : end;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        if (m_ended)
            return std::nullopt;
        // Keep only what is not handed out yet before reading more.
        m_buffer.erase(0, m_start);
        m_start = 0;
        // The bytes kept were already searched for an LF, so the next search covers only new ones.
        searchFrom = m_buffer.size();
        const std::size_t had = m_buffer.size();
        m_buffer.resize(had + kReadSize);
        ssize_t got = 0;
        do {
            got = ::read(m_fd, m_buffer.data() + had, kReadSize);
        } while (got < 0 && errno == EINTR);
        // Trims the buffer to what was really read; an error counts as zero bytes and, like end of
        // input, ends the reading.
        m_buffer.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got <= 0)
            m_ended = true;
    }
}

} // namespace pinpost::cli
