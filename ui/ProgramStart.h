#pragma once

#include "ServiceUrls.h"

#include <functional>

namespace pinpost::ui {

class TApplication;
class TForm1;

// What a build made for tests adds to the program's start. The program itself passes none.
struct StartHooks {
    // Right after the application object exists, before anything else.
    std::function<void(TApplication&)> applicationMade;
    // After Initialize, just before the main window is made; may throw, as a start-up failure.
    std::function<void()> beforeMainWindow;
    // The services the main window asks, in place of the built-in ones.
    std::function<lookup::ServiceUrls()> services;
    // Once the main window is made, before the event loop shows it.
    std::function<void(TForm1&)> mainWindowMade;
};

// The program: the application object (its title from the executable's name), Initialize, the
// main window on the task bar, the event loop until the window closes. Returns the exit status:
// 0 after the main window is closed, 1 after a failure outside the event loop, shown in the
// last-resort box.
int RunProgram(int argc, char* argv[], const StartHooks& hooks = {});

} // namespace pinpost::ui
