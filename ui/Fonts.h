#pragma once

#include <QFont>

namespace pinpost::ui {

// Makes the "Tahoma" family known to the application: when the font database has none, the
// copies Debian's fonts-wine package ships are registered. Call once a QGuiApplication exists;
// later calls do nothing. Returns whether a Tahoma is now available.
bool EnsureTahoma();

// The same for fontconfig alone, before Qt's font database exists: when fontconfig knows no
// "Tahoma", the fonts-wine files are added to its configuration as the application's fonts.
// Qt's font database then lists them among the rest, and EnsureTahoma has nothing left to do.
void AddTahomaToFontconfig();

// "Tahoma" at a pixel size (the height of the characters, without leading); without a Tahoma,
// the desktop's sans-serif at that size.
QFont DesignFont(int pixelSize, bool bold = false);

} // namespace pinpost::ui
