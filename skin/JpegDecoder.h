#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pinpost::skin {

// A decoded picture: rows top to bottom, three bytes (R, G, B) a pixel, no padding.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::string pixels;
};

// The largest picture DecodeJpeg accepts, in each direction.
inline constexpr int kMaxJpegSide = 4096;

// Decodes a JPEG held in memory with libjpeg. Greyscale and colour pictures both come out as
// RGB. Throws pinpost::Exception for data that is not a JPEG, is damaged, or is wider or taller
// than `maxSide` (checked from the header, before any pixel is decoded).
RgbImage DecodeJpeg(std::string_view bytes, int maxSide = kMaxJpegSide);

} // namespace pinpost::skin
