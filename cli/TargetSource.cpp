/*
 * Turns arguments and standard input into a stream of targets. Next pulls one piece of text at a
 * time through NextText, then returns it, trims it or, when extracting, queues its addresses,
 * which are handed out before more text is read. m_readingInput, as NextText leaves it, tells Next
 * whether the text was a line or an argument.
 */
#include "TargetSource.h"

#include <algorithm>

namespace pinpost::cli {

namespace {

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // For " a b" and a tab, first is 1 and the last kept index 3, so 3 characters remain.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

TargetSource::TargetSource(std::vector<std::string> arguments, int inputFd, bool extract)
    : m_arguments(std::move(arguments)), m_input(inputFd), m_extract(extract) {
    if (m_arguments.empty())
        m_arguments.emplace_back("-");
}

std::optional<std::size_t> TargetSource::KnownCount() const {
    if (m_extract || std::find(m_arguments.begin(), m_arguments.end(), "-") != m_arguments.end())
        return std::nullopt;
    return m_arguments.size();
}

std::optional<std::string> TargetSource::NextText() {
    while (true) {
        if (m_readingInput) {
            if (std::optional<std::string> line = m_input.Next())
                return line;
            m_readingInput = false;
        }
        if (m_nextArgument == m_arguments.size())
            return std::nullopt;
        const std::string& argument = m_arguments[m_nextArgument++];
        if (argument != "-")
            return argument;
        // Standard input is read once, where its first "-" stands.
        m_readingInput = !m_inputRead;
        // At a second "-" m_readingInput stays false, so the loop goes on to the next argument.
        m_inputRead = true;
    }
}

std::optional<std::string> TargetSource::Next() {
    while (true) {
        if (!m_pending.empty()) {
            std::string target = std::move(m_pending.front());
            m_pending.pop_front();
            return target;
        }
        std::optional<std::string> text = NextText();
        if (!text)
            return std::nullopt;
        if (m_extract) {
            for (std::string& address : FindAddresses(*text))
                if (m_seen.FirstTime(address))
                    m_pending.push_back(std::move(address));
            // Text without a new address leaves the queue empty, and the loop reads on.
            continue;
        }
        if (!m_readingInput)
            return text; // an argument is a target as it stands
        const std::string_view target = Trimmed(*text);
        if (target.empty() || target.front() == '#')
            continue;
        // Copied, because the view points into the local text.
        return std::string(target);
    }
}

} // namespace pinpost::cli
