#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace pinpost::ui {

// What pinpostapp answers before any Qt object exists: the help and the version (which need no
// display), and the one line that says there is no display to open the window on, in place of
// the platform plugin's abort.
enum class AnswerWithoutWindow { None, Help, Version, NoDisplay };

// The environment as the program reads it: the value of a variable, or null when it is unset.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// The answer for these arguments (the program's name left out) and this environment. "--help"
// (or "-h") and "--version" win over everything. There is no display when DISPLAY and
// WAYLAND_DISPLAY are both unset or empty, unless a platform is named (QT_QPA_PLATFORM, or
// Qt's own "-platform" argument): then the user chose it, offscreen included, and Qt starts it.
AnswerWithoutWindow ChooseAnswerWithoutWindow(const std::vector<std::string_view>& arguments,
                                              const EnvironmentLookup& environment);

// The line printed when there is no display.
constexpr std::string_view kNoDisplayLine =
    "pinpostapp needs a graphical session (X11 or Wayland); for the command line use pinpost";

// Called first in main: writes the answer for the process's own arguments and environment (help
// and version to standard output, the no-display line to standard error) and returns the exit
// status, 0 or 1; nothing when the window is to start.
std::optional<int> AnswerBeforeWindow(int argc, char* argv[]);

} // namespace pinpost::ui
