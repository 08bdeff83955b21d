#include "XServer.h"

#include <cstdlib>
#include <thread>

namespace pinpost::e2e {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::RunChild;

namespace {

// The display number is written when the server listens; a client may still come too early
// for the extensions xdotool needs, so a first request is tried a few times.
bool TakesConnections() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (RunChild({PINPOST_XDOTOOL, "getdisplaygeometry"}, 5s).status == 0)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

} // namespace

std::unique_ptr<XServer> XServer::Start() {
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto process = std::make_unique<ChildProcess>(std::vector<std::string>{
            PINPOST_XVFB, "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
        const auto number = process->ReadLine(15s);
        if (!number || number->empty() ||
            number->find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string display = ":" + *number;
        ::setenv("DISPLAY", display.c_str(), 1);
        if (TakesConnections())
            return std::unique_ptr<XServer>(new XServer(std::move(process), display));
    }
    ::unsetenv("DISPLAY");
    return nullptr;
}

} // namespace pinpost::e2e
