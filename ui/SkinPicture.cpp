#include "SkinPicture.h"

#include "Exception.h"
#include "JpegDecoder.h"
#include "PngDecoder.h"

namespace pinpost::ui {

namespace {

constexpr int kMaxImageSide = 1024;

// An opaque picture in the form an opaque pixmap keeps (0xffRRGGBB): the skin's pixmap shares
// these pixels, where any other form would be converted into a second copy. A picture with
// alpha stays straight RGBA, the colours Qt's reader gives; its pixmap converts it.
QImage Opaque(const unsigned char* rgb, int width, int height) {
    return QImage(rgb, width, height, width * 3, QImage::Format_RGB888)
        .convertToFormat(QImage::Format_RGB32);
}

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
        return Opaque(reinterpret_cast<const uchar*>(rgb.pixels.data()), rgb.width, rgb.height);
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
    const auto* pixels = reinterpret_cast<const uchar*>(png.pixels.data());
    if (!png.alpha)
        return Opaque(pixels, png.width, png.height);
    return QImage(pixels, png.width, png.height, png.width * 4, QImage::Format_RGBA8888).copy();
}

} // namespace pinpost::ui
