// The libpng decoder, on the shipped skin's picture and on data that is no picture.

#include "PngDecoder.h"

#include "Exception.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <zlib.h>

namespace {

using pinpost::skin::DecodePng;
using pinpost::skin::PngSize;

// A file that can't be opened yields an empty string after a recorded failure, so callers still
// run and report their own failures.
std::string RainBytes() {
    std::ifstream file(PINPOST_SOURCE_DIR "/skins/matrix/rain.png", std::ios::binary);
    EXPECT_TRUE(file.is_open());
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(PngDecoder, ShippedSkinPictureIsItsSizeInRgbWithTheRainInGreen) {
    const pinpost::skin::PngImage image = DecodePng(RainBytes(), 1024);
    ASSERT_EQ(image.width, 160);
    ASSERT_EQ(image.height, 160);
    EXPECT_FALSE(image.alpha);
    // Without alpha a pixel takes three bytes, so 160 x 160 pixels make 76800. This must be an
    // ASSERT: the loop below reads i + 2 and relies on a length that divides by three.
    ASSERT_EQ(image.pixels.size(), 160u * 160u * 3u);
    // Dim green rain on black: green leads in every pixel.
    int greenest = 0;
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        // Plain char may be signed, and a value such as 200 would then compare as negative.
        const auto r = static_cast<unsigned char>(image.pixels[i]);
        const auto g = static_cast<unsigned char>(image.pixels[i + 1]);
        const auto b = static_cast<unsigned char>(image.pixels[i + 2]);
        EXPECT_TRUE(g >= r && g >= b) << "pixel " << i / 3;
        greenest = std::max<int>(greenest, g);
    }
    // An all black picture would pass the check in the loop, so at least one pixel has to be
    // visibly green.
    EXPECT_GT(greenest, 30);
}

// The window decodes the tile at every start; a Paeth or Average row filter costs more to undo
// than inflating the picture (assets/make-assets.sh stores the rows unfiltered).
TEST(PngDecoder, ShippedSkinPictureStoresItsRowsUnfiltered) {
    const std::string rain = RainBytes();
    std::string compressed;
    // Chunks start after the 8 signature bytes. Each has a 4-byte length, a 4-byte type, the data
    // and a 4-byte CRC, so 12 bytes must remain for even an empty one.
    for (std::size_t at = 8; at + 12 <= rain.size();) {
        const auto length =
            static_cast<std::size_t>(static_cast<unsigned char>(rain[at]) << 24 |
                                     static_cast<unsigned char>(rain[at + 1]) << 16 |
                                     static_cast<unsigned char>(rain[at + 2]) << 8 |
                                     static_cast<unsigned char>(rain[at + 3]));
        // One zlib stream may be split over several IDAT chunks, so their data is joined before
        // inflating.
        if (rain.compare(at + 4, 4, "IDAT") == 0)
            compressed += rain.substr(at + 8, length);
        // The 13 data bytes of IHDR move the position from 8 to 33.
        at += 12 + length;
    }
    const std::size_t stride = 1 + 160 * 3; // a filter byte, then the row
    std::string rows(stride * 160, '\0');
    // uncompress takes the room available in size and puts the inflated length there. Rows of 481
    // bytes make 76960 in all; a longer stream fails instead of overrunning.
    uLongf size = rows.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(rows.data()), &size,
                         reinterpret_cast<const Bytef*>(compressed.data()),
                         static_cast<uLong>(compressed.size())),
              Z_OK);
    ASSERT_EQ(size, rows.size());
    // The filter types are 0 None, 1 Sub, 2 Up, 3 Average and 4 Paeth, so a limit of 2 keeps out
    // the two costly ones.
    for (std::size_t row = 0; row < 160; ++row)
        EXPECT_LE(rows[row * stride], 2) << "row " << row << " filter";
}

TEST(PngDecoder, SizeComesFromTheHeaderAlone) {
    const std::string rain = RainBytes();
    // Signature (8), chunk length (4), type (4), width (4) and height (4) end at byte 24; with 23
    // bytes the height is incomplete.
    const auto size = PngSize(rain.substr(0, 24));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 160);
    EXPECT_EQ(size->height, 160);
    std::string zeroWide = rain;
    zeroWide.replace(16, 4, std::string(4, '\0'));
    std::string absurd = rain;
    // PNG limits a side to 2^31 - 1, which four FF bytes exceed.
    absurd.replace(16, 4, "\xFF\xFF\xFF\xFF");
    for (const std::string& data :
         {std::string(), rain.substr(0, 23), "GIF89a" + rain.substr(6), zeroWide, absurd})
        EXPECT_FALSE(PngSize(data));
}

// The limit is one below the picture's side, which pins the comparison at its edge.
TEST(PngDecoder, PicturesLargerThanTheLimitAreRefusedBeforeDecoding) {
    try {
        DecodePng(RainBytes(), 159);
        ADD_FAILURE() << "a 160 pixel picture passed a 159 pixel limit";
    } catch (const pinpost::Exception& failure) {
        EXPECT_EQ(failure.Message(), "The picture is larger than 159 x 159 pixels");
    }
}

TEST(PngDecoder, DamagedDataIsRefusedWithLibpngsReason) {
    const std::string rain = RainBytes();
    const std::size_t idat = rain.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    // The chunk data starts 4 bytes after the start of "IDAT", so this changes the seventh data
    // byte. The stored CRC stays as it was and no longer matches.
    std::string badCrc = rain;
    badCrc[idat + 10] = static_cast<char>(badCrc[idat + 10] ^ 0x55);
    std::string badType = rain;
    // IHDR data starts at byte 16: width, height, bit depth at 24, colour type at 25.
    badType[25] = 5; // no such colour type
    struct Case {
        const char* what;
        std::string data;
        const char* reason;
    };
    const Case cases[] = {
        {"no picture at all", "GIF89a", "The picture is not a PNG"},
        {"picture data damaged", badCrc, "The picture cannot be decoded: "},
        {"unknown colour type", badType, "The picture cannot be decoded: "},
        {"cut in the picture data", rain.substr(0, idat + 100), "The picture cannot be decoded: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            DecodePng(c.data, 1024);
            ADD_FAILURE() << "decoded";
        } catch (const pinpost::Exception& failure) {
            // rfind from position 0 can match only at the start, so this tests a prefix and leaves
            // the wording of libpng's own reason open.
            EXPECT_EQ(failure.Message().rfind(c.reason, 0), 0u) << failure.Message();
        }
    }
}

TEST(PngDecoder, EveryTruncationEndsInAPictureOrAFailureNeverACrash) {
    const std::string bytes = RainBytes();
    // Both outcomes are accepted, but a returned picture must have its full pixel buffer however
    // little data came in.
    for (std::size_t size = 0; size <= bytes.size(); size += 37) {
        try {
            const pinpost::skin::PngImage image = DecodePng(bytes.substr(0, size), 1024);
            EXPECT_EQ(image.pixels.size(), 160u * 160u * 3u);
        } catch (const pinpost::Exception& failure) {
            EXPECT_FALSE(failure.Message().empty());
        }
    }
}

} // namespace
