#pragma once

#include "AddressExtractor.h"
#include "LineReader.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace pinpost::cli {

// The targets of a run, one at a time, in order: the arguments, with standard input's lines
// where an argument is "-" (or all of them when there are no arguments). Input is read only
// when the next target is asked for, so a target is looked up as soon as its line arrives and
// no more than one read buffer of input is held. Blank lines and lines starting with "#" are
// skipped; blanks around a target are dropped. With `extract`, every argument and line is text
// to search instead, and the targets are the IPv4 and IPv6 addresses in it, each once.
// Not thread-safe: one caller at a time.
class TargetSource {
public:
    TargetSource(std::vector<std::string> arguments, int inputFd, bool extract);

    std::optional<std::string> Next();

    // How many targets there will be, when that is known without reading input.
    std::optional<std::size_t> KnownCount() const;

private:
    // The next piece of text: an argument, or a line of standard input (m_readingInput is then
    // true); nothing at the end.
    std::optional<std::string> NextText();

    std::vector<std::string> m_arguments;
    std::size_t m_nextArgument = 0;
    bool m_readingInput = false;
    bool m_inputRead = false;
    LineReader m_input;
    bool m_extract;
    std::deque<std::string> m_pending; // addresses found, not yet handed out
    SeenAddresses m_seen;
};

} // namespace pinpost::cli
