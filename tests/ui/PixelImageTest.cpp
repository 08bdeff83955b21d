// The banner and icon the window shows are decoded at build time; they must be the very pixels
// that decoding the picture files at run time gives.
#include "PixelImage.h"

#include "Assets.h"
#include "JpegDecoder.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

QByteArray Resource(const char* name) {
    pinpost::ui::InitAssets();
    QFile file(QStringLiteral(":/pinpost/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

void ExpectSamePixels(const QImage& built, const QImage& decoded, const char* name) {
    ASSERT_FALSE(decoded.isNull()) << name;
    EXPECT_EQ(built.format(), decoded.format()) << name;
    ASSERT_EQ(built.size(), decoded.size()) << name;
    int differing = 0;
    for (int y = 0; y < decoded.height(); ++y)
        for (int x = 0; x < decoded.width(); ++x)
            differing += built.pixel(x, y) != decoded.pixel(x, y);
    EXPECT_EQ(differing, 0) << name;
}

TEST(PixelImage, BannerIsWhatTheJpegDecoderMakesOfBannerJpg) {
    const QByteArray bytes = Resource("banner.jpg");
    const pinpost::skin::RgbImage rgb =
        pinpost::skin::DecodeJpeg(std::string_view(bytes.constData(), bytes.size()));
    const QImage decoded(reinterpret_cast<const uchar*>(rgb.pixels.data()), rgb.width, rgb.height,
                         rgb.width * 3, QImage::Format_RGB888);
    // Kept in the form an opaque pixmap takes, 0xffRRGGBB.
    ExpectSamePixels(pinpost::ui::BannerImage(), decoded.convertToFormat(QImage::Format_RGB32),
                     "banner.jpg");
}

// The window shows the banner in a pixmap: made from the compiled-in pixels it uses them as they
// are, where any other form would be converted into a copy held for the window's life.
TEST(PixelImage, TheBannersPixmapSharesTheCompiledInPixels) {
    const QPixmap banner = QPixmap::fromImage(pinpost::ui::BannerImage());
    EXPECT_EQ(banner.toImage().constBits(), pinpost::ui::kBannerPixels.pixels);
}

TEST(PixelImage, IconsAreWhatQtReadsFromThePngFiles) {
    const struct {
        const char* name;
        const pinpost::ui::PixelImage& built;
    } icons[] = {{"icon16.png", pinpost::ui::kIcon16Pixels},
                 {"icon32.png", pinpost::ui::kIcon32Pixels}};
    for (const auto& icon : icons)
        ExpectSamePixels(icon.built.ToImage(), QImage::fromData(Resource(icon.name)), icon.name);
}

} // namespace
