#pragma once

#include <QFont>

namespace pinpost::ui {

// Makes the "Tahoma" family known to the application: when the font database has none, the
// copies Debian's fonts-wine package ships are registered. Call once a QGuiApplication exists;
// later calls do nothing. Returns whether a Tahoma is now available.
bool EnsureTahoma();

// "Tahoma" at a pixel size (the height of the characters, without leading); without a Tahoma,
// the desktop's sans-serif at that size.
QFont DesignFont(int pixelSize, bool bold = false);

} // namespace pinpost::ui
