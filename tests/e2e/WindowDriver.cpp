/*
 * Drives the program from outside: xdotool sends the keys, and lines of the form name=value on the
 * program's output tell what happened. Every wait reads that one stream forwards, and a report
 * read while waiting for another is not kept for later. Waits must therefore follow the order in
 * which the program reports. The transcript keeps each line read, for failure messages. Keys and
 * screenshots rely on the window having been found and focused first.
 */
#include "WindowDriver.h"

#include <thread>

namespace pinpost::e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::RunChild;

namespace {

// A lookup asks three services, each answering within the resolver's bound.
constexpr auto kLookupTimeout = 30s;
constexpr auto kStartTimeout = 20s;
constexpr auto kFocusTimeout = 5s;

// True only when xdotool ran and exited with 0 within ten seconds.
bool Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), PINPOST_XDOTOOL);
    return RunChild(args, 10s).status == 0;
}

} // namespace

WindowDriver::WindowDriver(const std::string& program) : m_program({program}) {}

std::optional<std::pair<std::string, std::string>>
WindowDriver::NextReport(Clock::time_point deadline) {
    // Worked out afresh for each line, so a stream of unrelated reports cannot stretch the
    // caller's deadline.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
        return std::nullopt;
    const auto line = m_program.ReadLine(left);
    if (!line)
        return std::nullopt;
    m_transcript += *line + "\n";
    // Split at the first equals sign only: "sEdit2=a=b" gives the value "a=b", and a line without
    // one is a name with an empty value.
    const std::size_t equals = line->find('=');
    if (equals == std::string::npos)
        return std::pair{*line, std::string()};
    return std::pair{line->substr(0, equals), line->substr(equals + 1)};
}

std::optional<std::string> WindowDriver::AwaitReport(std::string_view name,
                                                     Clock::time_point deadline) {
    while (const auto report = NextReport(deadline))
        if (report->first == name)
            return report->second;
    return std::nullopt;
}

std::vector<std::string> WindowDriver::ServiceBases() {
    // One deadline for all three. When it passes, the list comes back shorter, so the caller has
    // to check its size.
    const auto deadline = Clock::now() + kStartTimeout;
    std::vector<std::string> bases;
    while (bases.size() < 3) {
        const auto base = AwaitReport("service", deadline);
        if (!base)
            break;
        bases.push_back(*base);
    }
    return bases;
}

bool WindowDriver::TakeKeyboard() {
    const auto deadline = Clock::now() + kStartTimeout;
    // Mapped some time after the program starts.
    while (m_windowId.empty() && Clock::now() < deadline) {
        // Fails until a visible window has a matching title; of several matches the first line is
        // used.
        const auto found =
            RunChild({PINPOST_XDOTOOL, "search", "--onlyvisible", "--name", "^Pinpost 0\\.1"}, 10s);
        if (found.status == 0)
            m_windowId = found.output.substr(0, found.output.find('\n'));
        else
            std::this_thread::sleep_for(100ms);
    }
    if (m_windowId.empty())
        return false;
    // Without a window manager nothing activates the window; the X focus does.
    while (Clock::now() < deadline) {
        // Its result is not needed, as the focus report is the proof. If the first report names
        // another widget or none comes, the focus is set again until the deadline.
        Xdotool({"windowfocus", m_windowId});
        if (AwaitReport("focus", std::min(deadline, Clock::now() + kFocusTimeout)) ==
            std::optional<std::string>("sEdit1"))
            return true;
    }
    return false;
}

bool WindowDriver::Type(const std::string& text) {
    return Xdotool({"type", "--delay", "20", text});
}

bool WindowDriver::Key(const std::string& keys) {
    return Xdotool({"key", keys});
}

bool WindowDriver::AwaitFocus(std::string_view objectName) {
    const auto deadline = Clock::now() + kFocusTimeout;
    // Focus reports of other widgets on the way are skipped.
    while (const auto now = AwaitReport("focus", deadline))
        if (*now == objectName)
            return true;
    return false;
}

std::optional<WindowFields> WindowDriver::AwaitLookup() {
    const auto deadline = Clock::now() + kLookupTimeout;
    // Answers gather here until the "lookup" report ends them. A field reported twice keeps its
    // last value, while host names are appended in the order they arrive.
    WindowFields fields;
    while (const auto report = NextReport(deadline)) {
        const auto& [name, value] = *report;
        if (name == "lookup")
            return fields;
        if (name == "sEdit1")
            fields.target = value;
        else if (name == "sEdit2")
            fields.city = value;
        else if (name == "sEdit3")
            fields.country = value;
        else if (name == "sEdit4")
            fields.state = value;
        else if (name == "sListBox1")
            fields.hostNames.push_back(value);
        else if (name == "sStatusBar1")
            fields.status = value;
    }
    return std::nullopt;
}

bool WindowDriver::Screenshot(const std::string& path) {
    const std::string import = PINPOST_IMPORT;
    // The window id is set by TakeKeyboard, so before that there is nothing to capture.
    if (import.empty() || m_windowId.empty())
        return false;
    return RunChild({import, "-window", m_windowId, path}, 20s).status == 0;
}

} // namespace pinpost::e2e
