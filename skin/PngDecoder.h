#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pinpost::skin {

// A decoded PNG: rows top to bottom, no padding, four bytes a pixel (R, G, B and A, not
// premultiplied) when `alpha`, else three (R, G, B).
struct PngImage {
    int width = 0;
    int height = 0;
    bool alpha = false;
    std::string pixels;
};

struct PictureSize {
    int width = 0;
    int height = 0;
};

// The size a PNG's header gives, or nothing when the data does not start with a PNG signature
// and a whole header chunk.
std::optional<PictureSize> PngSize(std::string_view bytes);

// Decodes a PNG held in memory with libpng, every kind (palette, grey, with or without alpha,
// 1 to 16 bits, interlaced) as 8-bit RGB or RGBA, pixel for pixel what Qt's own PNG reader gives
// once the picture is drawn: no gamma is applied, 16-bit samples are rounded to 8 bits.
// Throws pinpost::Exception for data that is not a PNG, is damaged, or is wider or taller than
// `maxSide`.
PngImage DecodePng(std::string_view bytes, int maxSide);

} // namespace pinpost::skin
