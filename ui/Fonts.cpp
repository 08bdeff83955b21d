/*
 * Makes Tahoma available by two routes: through fontconfig alone, or through Qt's font database.
 * Each first asks whether the family is known and registers the files in kTahomaFiles only when it
 * is not. DesignFont merely requests the family by name, so it registers nothing itself.
 */
#include "Fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <fontconfig/fontconfig.h>

namespace pinpost::ui {

namespace {

// fontconfig does not search wine's folder, so the files are registered by path.
constexpr const char* kTahomaFiles[] = {"/usr/share/wine/fonts/tahoma.ttf",
                                        "/usr/share/wine/fonts/tahomabd.ttf"};

bool TahomaKnown() {
    return QFontDatabase::families().contains(QStringLiteral("Tahoma"));
}

bool FontconfigKnowsTahoma() {
    FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString,
                                        reinterpret_cast<const FcChar8*>("Tahoma"), nullptr);
    FcObjectSet* family = FcObjectSetBuild(FC_FAMILY, nullptr);
    // The null configuration is fontconfig's current one, the same that AddTahomaToFontconfig adds
    // to.
    FcFontSet* found = FcFontList(nullptr, pattern, family);
    const bool known = found && found->nfont > 0;
    if (found)
        FcFontSetDestroy(found);
    FcObjectSetDestroy(family);
    FcPatternDestroy(pattern);
    return known;
}

} // namespace

void AddTahomaToFontconfig() {
    if (FontconfigKnowsTahoma())
        return;
    // A missing file is skipped by fontconfig itself.
    for (const char* path : kTahomaFiles)
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path));
}

bool EnsureTahoma() {
    // The static keeps the first answer, false included, so a Tahoma registered later goes
    // unnoticed here.
    static const bool available = [] {
        if (TahomaKnown())
            return true;
        for (const char* path : kTahomaFiles)
            if (QFile::exists(QString::fromLatin1(path)))
                QFontDatabase::addApplicationFont(QString::fromLatin1(path));
        // Asks again because a file may be absent or fail to load.
        return TahomaKnown();
    }();
    return available;
}

QFont DesignFont(int pixelSize, bool bold) {
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace pinpost::ui
