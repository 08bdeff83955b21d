#include "SkinPicture.h"

#include "Exception.h"
#include "JpegDecoder.h"
#include "PngDecoder.h"

namespace pinpost::ui {

namespace {

constexpr int kMaxImageSide = 1024;

} // namespace

// Both kinds are decoded by their own libraries (libpng, libjpeg), not by Qt's image reader,
// which looks through every image-format plugin installed before it reads a byte: that search
// alone cost the skinned window's start-up as much as decoding the picture.
QImage DecodeSkinPicture(const std::string& name, const std::string& bytes) {
    const auto fail = [&name](const char* why) {
        return Exception("The skin image \"" + name + "\" " + why);
    };
    if (bytes.starts_with("\xFF\xD8")) {
        const skin::RgbImage rgb = skin::DecodeJpeg(bytes, kMaxImageSide);
        return QImage(reinterpret_cast<const uchar*>(rgb.pixels.data()), rgb.width, rgb.height,
                      rgb.width * 3, QImage::Format_RGB888)
            .copy();
    }
    if (!bytes.starts_with("\x89PNG"))
        throw fail("is neither a PNG nor a JPEG picture");
    const auto size = skin::PngSize(bytes);
    if (!size)
        throw fail("cannot be decoded");
    if (size->width > kMaxImageSide || size->height > kMaxImageSide)
        throw fail("is larger than 1024 x 1024 pixels");
    skin::PngImage png;
    try {
        png = skin::DecodePng(bytes, kMaxImageSide);
    } catch (const Exception&) {
        throw fail("cannot be decoded");
    }
    const int channels = png.alpha ? 4 : 3;
    return QImage(reinterpret_cast<const uchar*>(png.pixels.data()), png.width, png.height,
                  png.width * channels, png.alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888)
        .copy();
}

} // namespace pinpost::ui
