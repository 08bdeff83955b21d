// The banner and the libjpeg decoder behind it.

#include "JpegDecoder.h"

#include "Assets.h"
#include "Exception.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Returns the undecoded file, so tests can inspect or damage its bytes. The assets are initialised
// before the resource path is opened.
std::string BannerBytes() {
    pinpost::ui::InitAssets();
    QFile file(":/pinpost/banner.jpg");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().toStdString();
}

TEST(Banner, DecodesTo400By100WithTheFrameInBrightGreen) {
    const QImage banner = pinpost::ui::BannerImage();
    ASSERT_EQ(banner.size(), QSize(400, 100));
    for (QPoint p : {QPoint(0, 50), QPoint(399, 50), QPoint(200, 0), QPoint(200, 99)}) {
        const QColor c = banner.pixelColor(p);
        EXPECT_GT(c.green(), 200) << p.x() << "," << p.y();
        EXPECT_LT(c.red(), 90);
        EXPECT_LT(c.blue(), 90);
    }
}

TEST(Banner, IsABaselineJpegWithoutChromaSubsampling) {
    const std::string bytes = BannerBytes();
    const std::size_t sof0 = bytes.find("\xFF\xC0");
    ASSERT_NE(sof0, std::string::npos); // baseline, not progressive (C2)
    EXPECT_EQ(bytes.find("\xFF\xC2"), std::string::npos);
    // Offsets count from the marker's FF byte: two marker bytes and two length bytes come first,
    // so the sample precision is at 4.
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[sof0 + i]); };
    EXPECT_EQ(at(4), 8);                // bits per sample
    // Sizes are stored high byte first: 400 is 1 and 144, as 1 * 256 + 144.
    EXPECT_EQ(at(5) << 8 | at(6), 100); // height
    EXPECT_EQ(at(7) << 8 | at(8), 400); // width
    ASSERT_EQ(at(9), 3);                // components
    // Each component takes three bytes from offset 10, with the sampling factors second: offsets
    // 11, 14 and 17.
    for (int component = 0; component < 3; ++component)
        EXPECT_EQ(at(11 + 3 * component), 0x11); // 1x1 sampling for each
}

TEST(JpegDecoder, DataThatIsNoJpegIsRefused) {
    for (const std::string& data : {std::string(), std::string("GIF89a"), std::string(100, '\xFF')})
        EXPECT_THROW(pinpost::DecodeJpeg(data), pinpost::Exception);
}

TEST(JpegDecoder, EveryTruncationEndsInAPictureOrAFailureNeverACrash) {
    const std::string bytes = BannerBytes();
    // Starts with no data at all and grows by 97 bytes a step.
    for (std::size_t size = 0; size < bytes.size(); size += 97) {
        try {
            const pinpost::RgbImage image = pinpost::DecodeJpeg(bytes.substr(0, size));
            // A picture from cut data must still have its full size, 120000 bytes; otherwise the
            // decoder has to throw with a message.
            EXPECT_EQ(image.pixels.size(), 400u * 100u * 3u);
        } catch (const pinpost::Exception& failure) {
            EXPECT_FALSE(failure.Message().empty());
        }
    }
}

TEST(JpegDecoder, AbsurdDimensionsAreRefusedBeforeDecoding) {
    std::string bytes = BannerBytes();
    const std::size_t sof0 = bytes.find("\xFF\xC0");
    ASSERT_NE(sof0, std::string::npos);
    // Only the high bytes change: height 100 becomes 65380 and width 400 becomes 65424.
    bytes[sof0 + 5] = bytes[sof0 + 7] = '\xFF'; // 65 thousand pixels a side
    EXPECT_THROW(pinpost::DecodeJpeg(bytes), pinpost::Exception);
}

} // namespace
