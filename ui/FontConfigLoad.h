#pragma once

#include <functional>
#include <thread>

namespace pinpost::ui {

// Loads fontconfig's configuration (the system's with the user's own) and its font caches on a
// thread of its own, while the caller goes on with what needs no font: the toolkit's start.
// Qt's font database asks fontconfig for its fonts the first time a font is needed, and finds
// the configuration loaded (and the design font in it, AddTahomaToFontconfig). This gains time
// only where a second core is free; the work is the same, so the CPU time is too.
//
// Wait before anything asks fontconfig for fonts: two callers at once would each load all of
// it. Destroying the object waits too, so the thread never outlives it.
class FontConfigLoad {
public:
    // Starts `load` on a new thread; by default fontconfig's own initialisation and the design
    // font. The program's start-up adds the skin's reading after them (RunProgram).
    explicit FontConfigLoad(std::function<void()> load = LoadDefaultConfiguration);
    ~FontConfigLoad();
    FontConfigLoad(const FontConfigLoad&) = delete;
    FontConfigLoad& operator=(const FontConfigLoad&) = delete;

    // Returns once the load has ended; later calls return at once.
    void Wait();

    // What Qt's font database and EnsureTahoma would otherwise do on the main thread: load the
    // default configuration, then add the design font's files when it has no Tahoma.
    static void LoadDefaultConfiguration();

private:
    std::thread m_thread;
};

} // namespace pinpost::ui
