#pragma once

#include <QImage>

namespace pinpost::ui {

// A picture decoded at build time (tools/imagebytes): its pixels as Qt lays them out, so that
// showing it needs no decoder at start.
struct PixelImage {
    int width;
    int height;
    qsizetype bytesPerLine;
    QImage::Format format;
    const unsigned char* pixels;

    // An image over the compiled-in pixels; nothing is copied until it is changed.
    QImage ToImage() const { return QImage(pixels, width, height, bytesPerLine, format); }
};

// The pictures of assets/, decoded at build time.
extern const PixelImage kBannerPixels;
extern const PixelImage kIcon16Pixels;
extern const PixelImage kIcon32Pixels;

} // namespace pinpost::ui
