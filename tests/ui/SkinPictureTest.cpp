// Skin pictures are decoded by libpng, not by Qt's reader: every kind of PNG must come out as
// the very colours Qt's reader gives, or a skin would change its look.
#include "SkinPicture.h"

#include "Exception.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// A picture with every shade a format can hold somewhere in it, and varying alpha.
QImage Gradient(QImage::Format format) {
    QImage image(67, 45, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y,
                           qRgba((x * 37 + y * 11) % 256, (x * 3 + y * 5) % 256, (x * y) % 256,
                                 (x * 13 + y * 7) % 256));
    return image.convertToFormat(format);
}

std::string Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes.toStdString();
}

std::string Png(const QImage& image) {
    return Encoded(image, "png");
}

// `png` with a chunk put in before its picture data (Qt writes no tRNS chunk for RGB or grey).
std::string WithChunk(std::string png, const std::string& type, const std::string& data) {
    const auto bigEndian = [](unsigned long value) {
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i) & 0xFF);
        return bytes;
    };
    const std::string body = type + data;
    const unsigned long crc =
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(body.data()),
              static_cast<uInt>(body.size()));
    const std::size_t idat = png.find("IDAT");
    EXPECT_NE(idat, std::string::npos);
    png.insert(idat - 4, bigEndian(data.size()) + body + bigEndian(crc));
    return png;
}

TEST(SkinPicture, EveryKindOfPngIsDrawnInTheColoursQtsReaderGives) {
    QImage transparentColour = Gradient(QImage::Format_Indexed8);
    transparentColour.setColor(3, qRgba(10, 20, 30, 0));
    QImage sixteenBitOpaque = Gradient(QImage::Format_RGBX64);
    // The colour of the picture's top left pixel, 16 bits a sample, made transparent.
    const QColor corner = Gradient(QImage::Format_RGB32).pixelColor(0, 0);
    const std::string cornerSamples{'\0', static_cast<char>(corner.red()),
                                    '\0', static_cast<char>(corner.green()),
                                    '\0', static_cast<char>(corner.blue())};
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"8-bit RGB", Png(Gradient(QImage::Format_RGB32))},
        {"8-bit RGB with a transparent colour",
         WithChunk(Png(Gradient(QImage::Format_RGB32)), "tRNS", cornerSamples)},
        {"8-bit grey with a transparent shade",
         WithChunk(Png(Gradient(QImage::Format_Grayscale8)), "tRNS", std::string("\0\0", 2))},
        {"8-bit RGBA", Png(Gradient(QImage::Format_ARGB32))},
        {"palette", Png(Gradient(QImage::Format_Indexed8))},
        {"palette with a transparent colour", Png(transparentColour)},
        {"1-bit", Png(Gradient(QImage::Format_Mono))},
        {"8-bit grey", Png(Gradient(QImage::Format_Grayscale8))},
        {"16-bit grey", Png(Gradient(QImage::Format_Grayscale16))},
        {"16-bit RGB", Png(sixteenBitOpaque)},
        {"16-bit RGBA", Png(Gradient(QImage::Format_RGBA64))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& bytes = c.bytes;
        const QImage qts = QImage::fromData(QByteArray::fromStdString(bytes), "png");
        ASSERT_FALSE(qts.isNull());
        const QImage ours = pinpost::ui::DecodeSkinPicture("rain.png", bytes);
        ASSERT_EQ(ours.size(), qts.size());
        EXPECT_EQ(ours.hasAlphaChannel(), qts.hasAlphaChannel());
        const QImage want = qts.convertToFormat(QImage::Format_ARGB32);
        const QImage seen = ours.convertToFormat(QImage::Format_ARGB32);
        int differing = 0;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x)
                if (seen.pixel(x, y) != want.pixel(x, y) && ++differing == 1)
                    ADD_FAILURE() << "first difference at " << x << "," << y << ": " << std::hex
                                  << seen.pixel(x, y) << " against " << want.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

// The window's background pixmap is made from the decoded picture: an opaque one must come in
// the form the pixmap keeps, so that the pixmap uses its pixels instead of a converted copy.
TEST(SkinPicture, AnOpaquePicturesPixmapSharesItsPixels) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"PNG", Png(Gradient(QImage::Format_RGB32))},
                 {"JPEG", Encoded(Gradient(QImage::Format_RGB32), "jpeg")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage picture = pinpost::ui::DecodeSkinPicture("rain", c.bytes);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(QPixmap::fromImage(picture).toImage().constBits(), picture.constBits());
    }
}

} // namespace
