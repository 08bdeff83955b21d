#include "ProgramStart.h"

#include "ApplicationError.h"
#include "FontConfigLoad.h"
#include "TApplication.h"
#include "TForm1.h"

#include <QFileInfo>
#include <exception>
#include <malloc.h>
#include <optional>

namespace pinpost::ui {

namespace {

// The executable's folder, as the application object will give it (the link resolved), known
// before that object exists.
QString ProgramFolder() {
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
}

// Offers the skin start-up prepared to the main window's FormCreate while the window is made,
// and withdraws it after, whether taken or not.
class SkinOffer {
public:
    explicit SkinOffer(std::optional<SkinManager::Prepared> prepared) {
        SkinManager::Offer(std::move(prepared));
    }
    ~SkinOffer() { SkinManager::Offer(std::nullopt); }
    SkinOffer(const SkinOffer&) = delete;
    SkinOffer& operator=(const SkinOffer&) = delete;
};

} // namespace

int RunProgram(int argc, char* argv[], const StartHooks& hooks) {
    // One malloc arena for the whole program. glibc gives each new thread an arena of its own
    // (the fontconfig load's below, Qt's X event thread's); memory one thread frees there is
    // lost to the others, and the window's peak resident memory grew by about 100 KiB for it
    // (startup_bench). Both threads allocate little once started, so sharing is cheap.
    mallopt(M_ARENA_MAX, 1);
    // Started first: fontconfig loads beside the toolkit's start (loading its libraries and
    // platform plugin, connecting to the display), which needs no font; then the skin is read
    // and its picture decoded, which needs no window either.
    std::optional<SkinManager::Prepared> skin;
    FontConfigLoad fonts([&skin] {
        FontConfigLoad::LoadDefaultConfiguration();
        if (const auto where = TForm1::ProgramSkin(ProgramFolder());
            where.source != SkinManager::Source::None)
            skin = SkinManager::Prepare(where);
    });
    // Title is fixed here, from the executable's own path.
    TApplication application(argc, argv);
    // From here on anything may ask for a font.
    fonts.Wait();
    if (hooks.applicationMade)
        hooks.applicationMade(application);
    try {
        application.Initialize();
        application.MainFormOnTaskBar = true;
        if (hooks.beforeMainWindow)
            hooks.beforeMainWindow();
        TForm1* form = nullptr;
        {
            const SkinOffer offer(std::move(skin));
            form = hooks.services ? application.CreateForm<TForm1>(hooks.services())
                                  : application.CreateForm<TForm1>();
        }
        if (hooks.mainWindowMade)
            hooks.mainWindowMade(*form);
        application.Run();
    } catch (...) {
        // Only start-up gets here: inside the loop every failure stops at the catch-all.
        ShowApplicationError(std::current_exception());
        return 1;
    }
    return 0;
}

} // namespace pinpost::ui
