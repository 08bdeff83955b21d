#pragma once

#include "ChildProcess.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pinpost::e2e {

// What the window shows after a lookup, as the end-to-end build reports it.
struct WindowFields {
    std::string target;
    std::string city;
    std::string country;
    std::string state;
    std::vector<std::string> hostNames;
    std::string status;
};

// pinpostapp's end-to-end build on the current DISPLAY, driven through the X server with
// xdotool as a user's keyboard would, and read through the "name=text" lines the build writes
// on stdout. Every wait is bounded; the destructor ends the program.
class WindowDriver {
public:
    explicit WindowDriver(const std::string& program);

    // The three service bases the build was compiled with, written at start.
    std::vector<std::string> ServiceBases();

    // Finds the main window and gives it the keyboard (there is no window manager to do so),
    // until the program reports the focus in the target field.
    bool TakeKeyboard();

    bool Type(const std::string& text);
    bool Key(const std::string& keys);

    // Waits for the program to report the focus on the control named `objectName`.
    bool AwaitFocus(std::string_view objectName);

    // Waits for the report the program writes once a lookup has returned.
    std::optional<WindowFields> AwaitLookup();

    // The window's pixels as the X server holds them, as a PNG; false when that failed or no
    // screenshot tool is installed.
    bool Screenshot(const std::string& path);

    // Every line read from the program so far, for failure messages.
    const std::string& Transcript() const { return m_transcript; }

private:
    // The value of the next line named `name`, skipping others; nothing at the deadline.
    std::optional<std::string> AwaitReport(std::string_view name,
                                           std::chrono::steady_clock::time_point deadline);
    std::optional<std::pair<std::string, std::string>>
    NextReport(std::chrono::steady_clock::time_point deadline);

    testsupport::ChildProcess m_program;
    std::string m_windowId;
    std::string m_transcript;
};

} // namespace pinpost::e2e
