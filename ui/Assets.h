#pragma once

#include <QImage>

namespace pinpost::ui {

// The banner compiled into the program. Its JPEG is decoded at build time with the program's
// own libjpeg decoder, so start-up neither decodes it nor needs an image plugin.
QImage BannerImage();

// Makes the compiled-in picture files reachable under ":/pinpost/". Safe to call any number of
// times.
void InitAssets();

} // namespace pinpost::ui
