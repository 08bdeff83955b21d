#include "Fonts.h"

#include <QFile>
#include <QFontDatabase>

namespace pinpost::ui {

namespace {

// fontconfig does not search wine's folder, so the files are registered by path.
constexpr const char* kTahomaFiles[] = {"/usr/share/wine/fonts/tahoma.ttf",
                                        "/usr/share/wine/fonts/tahomabd.ttf"};

bool TahomaKnown() {
    return QFontDatabase::families().contains(QStringLiteral("Tahoma"));
}

} // namespace

bool EnsureTahoma() {
    static const bool available = [] {
        if (TahomaKnown())
            return true;
        for (const char* path : kTahomaFiles)
            if (QFile::exists(QString::fromLatin1(path)))
                QFontDatabase::addApplicationFont(QString::fromLatin1(path));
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
