#include "FontConfigLoad.h"

#include "Fonts.h"

#include <fontconfig/fontconfig.h>
#include <utility>

namespace pinpost::ui {

FontConfigLoad::FontConfigLoad(std::function<void()> load) : m_thread(std::move(load)) {}

FontConfigLoad::~FontConfigLoad() {
    Wait();
}

void FontConfigLoad::Wait() {
    if (m_thread.joinable())
        m_thread.join();
}

// FcInit loads the configuration files (fonts.conf, conf.d, the user's) and the font caches, and
// makes the result the default configuration: the one Qt's font database then uses, as if it
// had loaded it itself. fontconfig's default configuration may be set up from any thread: the
// library made it thread-safe in 2.10.91 ("Make default-FcConfig threadsafe" in its change log;
// Debian 12 ships 2.14). Its memory stays with the library, as when Qt loads it.
void FontConfigLoad::LoadDefaultConfiguration() {
    FcInit();
    AddTahomaToFontconfig();
}

} // namespace pinpost::ui
