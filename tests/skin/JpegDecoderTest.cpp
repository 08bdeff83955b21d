// The libjpeg decoder, on the program's banner and on data that is no picture.

#include "JpegDecoder.h"

#include "Exception.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

// The banner the program is built with: a picture the decoder must read.
std::string BannerBytes() {
    std::ifstream file(PINPOST_SOURCE_DIR "/assets/banner.jpg", std::ios::binary);
    EXPECT_TRUE(file.is_open());
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(Banner, IsABaselineJpegWithoutChromaSubsampling) {
    const std::string bytes = BannerBytes();
    const std::size_t sof0 = bytes.find("\xFF\xC0");
    ASSERT_NE(sof0, std::string::npos); // baseline, not progressive (C2)
    EXPECT_EQ(bytes.find("\xFF\xC2"), std::string::npos);
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[sof0 + i]); };
    EXPECT_EQ(at(4), 8);                // bits per sample
    EXPECT_EQ(at(5) << 8 | at(6), 100); // height
    EXPECT_EQ(at(7) << 8 | at(8), 400); // width
    ASSERT_EQ(at(9), 3);                // components
    for (int component = 0; component < 3; ++component)
        EXPECT_EQ(at(11 + 3 * component), 0x11); // 1x1 sampling for each
}

TEST(JpegDecoder, DataThatIsNoJpegIsRefused) {
    for (const std::string& data : {std::string(), std::string("GIF89a"), std::string(100, '\xFF')})
        EXPECT_THROW(pinpost::skin::DecodeJpeg(data), pinpost::Exception);
}

TEST(JpegDecoder, EveryTruncationEndsInAPictureOrAFailureNeverACrash) {
    const std::string bytes = BannerBytes();
    for (std::size_t size = 0; size < bytes.size(); size += 97) {
        try {
            const pinpost::skin::RgbImage image = pinpost::skin::DecodeJpeg(bytes.substr(0, size));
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
    bytes[sof0 + 5] = bytes[sof0 + 7] = '\xFF'; // 65 thousand pixels a side
    EXPECT_THROW(pinpost::skin::DecodeJpeg(bytes), pinpost::Exception);
}

} // namespace
