#pragma once

#include <QImage>

namespace pinpost::ui {

// The pictures compiled into the program. The banner is decoded with libjpeg, so the program
// needs no image plugin to show it.
QImage BannerImage();

// Makes the compiled-in pictures reachable under ":/pinpost/". Safe to call any number of times.
void InitAssets();

} // namespace pinpost::ui
