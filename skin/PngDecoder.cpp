/*
 * Decodes a PNG in memory through libpng into tightly packed 8-bit RGB or RGBA rows. DecodePng
 * first lets PngSize read the size straight from the header bytes, so an oversized picture is
 * refused before libpng is started. After that libpng pulls its input through Read and reports
 * failures through OnError, both reaching the same Reading. OnError jumps back to the setjmp in
 * DecodePng, which frees libpng's structures and throws, so no C++ exception has to pass through
 * libpng's C frames.
 */
#include "PngDecoder.h"

#include "Exception.h"

#include <csetjmp>
#include <cstring>
#include <png.h>
#include <vector>

namespace pinpost::skin {

namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1A\n", 8);

// Where libpng reads from, and where its error handler jumps back to with the library's text.
struct Reading {
    std::string_view bytes;
    std::size_t at = 0;
    std::jmp_buf jump;
    std::string message;
};

// libpng requires that an error handler does not return. The text is copied first because the
// exception is built from it after the jump.
void OnError(png_structp png, png_const_charp message) {
    auto* reading = static_cast<Reading*>(png_get_error_ptr(png));
    reading->message = message;
    std::longjmp(reading->jump, 1);
}

void OnWarning(png_structp, png_const_charp) {} // a bad ancillary chunk is skipped, silently

void Read(png_structp png, png_bytep out, png_size_t length) {
    auto* reading = static_cast<Reading*>(png_get_io_ptr(png));
    // `at` never passes the end, so the subtraction cannot wrap; adding `length` to `at` instead
    // could overflow.
    if (length > reading->bytes.size() - reading->at)
        png_error(png, "the data ends inside the picture");
    std::memcpy(out, reading->bytes.data() + reading->at, length);
    reading->at += length;
}

unsigned BigEndian32(std::string_view bytes) {
    unsigned value = 0;
    for (const char c : bytes)
        value = value << 8 | static_cast<unsigned char>(c);
    return value;
}

} // namespace

// The 24 bytes needed are 8 of signature and 4 each of chunk length, type, width and height. Width
// bytes 00 00 01 00 give 256.
std::optional<PictureSize> PngSize(std::string_view bytes) {
    // The signature, then the IHDR chunk: length, type, width, height.
    if (bytes.size() < 24 || bytes.substr(0, 8) != kSignature || bytes.substr(12, 4) != "IHDR")
        return std::nullopt;
    const unsigned width = BigEndian32(bytes.substr(16, 4));
    const unsigned height = BigEndian32(bytes.substr(20, 4));
    // PNG allows sizes from 1 to 2^31 - 1, which also keeps the casts to int below in range.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return std::nullopt;
    return PictureSize{static_cast<int>(width), static_cast<int>(height)};
}

PngImage DecodePng(std::string_view bytes, int maxSide) {
    const auto size = PngSize(bytes);
    if (!size)
        throw Exception("The picture is not a PNG");
    if (size->width > maxSide || size->height > maxSide)
        throw Exception("The picture is larger than " + std::to_string(maxSide) + " x " +
                        std::to_string(maxSide) + " pixels");
    Reading reading{bytes, 0, {}, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, OnError, OnWarning);
    if (!png)
        throw Exception("The picture cannot be decoded: out of memory");
    png_infop info = png_create_info_struct(png);
    // Only trivially destructible objects are made between here and the last libpng call, so
    // that the jump back leaves nothing undestroyed; the rows live in `image`, made before.
    PngImage image;
    std::vector<png_bytep> rows;
    if (setjmp(reading.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw Exception("The picture cannot be decoded: " + reading.message);
    }
    // Tested only now because png_error needs the jump target that setjmp has just filled in.
    if (!info)
        png_error(png, "out of memory");
    png_set_read_fn(png, &reading, Read);
    png_set_user_limits(png, static_cast<png_uint_32>(maxSide), static_cast<png_uint_32>(maxSide));
    png_read_info(png, info);
    // Colour type and depth are those of the file, read before the conversions below are
    // requested; together these bring each kind to three or four 8-bit channels.
    const png_byte type = png_get_color_type(png, info);
    const png_byte depth = png_get_bit_depth(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    // Transparency kept in a tRNS chunk becomes a real alpha channel, so a palette picture with
    // one comes out as RGBA.
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (depth == 16)
        png_set_scale_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // The returned pass count is not needed: png_read_image runs all the passes itself once this
    // has been called.
    png_set_interlace_handling(png);
    // Must follow the last conversion request: from here on the getters describe the converted
    // rows, so `channels` is the output's count.
    png_read_update_info(png, info);
    const png_byte channels = png_get_channels(png, info);
    if (channels != 3 && channels != 4)
        png_error(png, "unexpected channel count");
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    image.alpha = channels == 4;
    const std::size_t stride = static_cast<std::size_t>(image.width) * channels;
    image.pixels.assign(stride * static_cast<std::size_t>(image.height), '\0');
    rows.resize(static_cast<std::size_t>(image.height));
    // The row pointers lead into `pixels`, which must not be resized until the reading is over. A
    // row 5 pixels wide with alpha takes 20 bytes, so row 2 starts at byte 40.
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = reinterpret_cast<png_bytep>(image.pixels.data() + stride * y);
    png_read_image(png, rows.data());
    // Reads on to the closing chunk, so damage behind the pixel data is still reported as an
    // error.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

} // namespace pinpost::skin
