/*
 * Answers a help or version request, or a missing display, with plain stdio before the window
 * starts. AnswerBeforeWindow hands the arguments and a getenv reader to ChooseAnswerWithoutWindow,
 * which only decides and prints nothing. The result then selects the text, stream and exit status
 * passed to Print, while an empty optional tells the caller to go on to the window.
 */
#include "WithoutWindow.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pinpost::ui {

namespace {

constexpr std::string_view kHelp =
    "Usage: pinpostapp [--help] [--version]\n"
    "Opens the Pinpost window: type a target (a host name or an IPv4 or IPv6 address) and\n"
    "press Search to see its address, its city, country and state, and the host names seen at\n"
    "that address. The window needs a graphical session (X11 or Wayland).\n"
    "\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Without a display, look up on the command line with pinpost (pinpost --help), against\n"
    "pinpostd, the local server of the three services the window asks (pinpostd --help).\n";

// Written with stdio: <iostream> would have every start of the window set up the C++ streams
// and their locale first, for the few runs that print.
int Print(std::FILE* stream, std::string_view text, int status) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
    return status;
}

bool IsSet(const EnvironmentLookup& environment, const char* name) {
    const char* value = environment(name);
    return value != nullptr && *value != '\0';
}

} // namespace

AnswerWithoutWindow ChooseAnswerWithoutWindow(const std::vector<std::string_view>& arguments,
                                              const EnvironmentLookup& environment) {
    bool platformNamed = IsSet(environment, "QT_QPA_PLATFORM");
    // Help and version return at the first match, so with both given the earlier one wins. A
    // platform option is only noted, because the scan must go on: "-platform offscreen --help"
    // still gives Help.
    for (const std::string_view argument : arguments) {
        if (argument == "--help" || argument == "-h")
            return AnswerWithoutWindow::Help;
        if (argument == "--version")
            return AnswerWithoutWindow::Version;
        if (argument == "-platform" || argument == "--platform")
            platformNamed = true;
    }
    if (platformNamed || IsSet(environment, "DISPLAY") || IsSet(environment, "WAYLAND_DISPLAY"))
        return AnswerWithoutWindow::None;
    return AnswerWithoutWindow::NoDisplay;
}

std::optional<int> AnswerBeforeWindow(int argc, char* argv[]) {
    // Skips the program name; with argc 0 both ends are argv, which gives an empty list instead of
    // a reversed range.
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    switch (
        ChooseAnswerWithoutWindow(arguments, [](const char* name) { return std::getenv(name); })) {
    case AnswerWithoutWindow::None:
        return std::nullopt;
    case AnswerWithoutWindow::Help:
        return Print(stdout, kHelp, 0);
    case AnswerWithoutWindow::Version:
        return Print(stdout, "pinpostapp " PINPOST_VERSION "\n", 0);
    case AnswerWithoutWindow::NoDisplay:
        // The joined temporary string lives until Print returns, so the view it receives stays
        // valid.
        return Print(stderr, std::string(kNoDisplayLine) + '\n', 1);
    }
    return std::nullopt;
}

} // namespace pinpost::ui
