#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace pinpost::cli {

// Lines from a file descriptor, read as they arrive and in bounded memory: a read returns as
// soon as a line is complete, and at most one buffer and one line are held. A line longer than
// `maxLine` bytes comes out in pieces of `maxLine` bytes.
class LineReader {
public:
    explicit LineReader(int fd, std::size_t maxLine = 64 * 1024);

    // The next line without its LF (nor a CR before it); nothing once the input has ended (or
    // cannot be read). Blocks until a line is complete.
    std::optional<std::string> Next();

private:
    int m_fd;
    std::size_t m_maxLine;
    std::string m_buffer;
    std::size_t m_start = 0; // first byte of m_buffer not yet handed out
    bool m_ended = false;
};

} // namespace pinpost::cli
