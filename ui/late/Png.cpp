// libpng, which Qt has loaded already: a skin's PNG pictures are decoded through it.

#include "LateLibrary.h"

#include <cstdlib>
#include <png.h>

namespace {

// Each name listed here needs a forwarder below and each forwarder a name here. A name that libpng
// does not export makes the first call of any of them throw, as they are all looked up together.
#define PINPOST_PNG(X)                                                                             \
    X(png_create_read_struct)                                                                      \
    X(png_create_info_struct)                                                                      \
    X(png_destroy_read_struct)                                                                     \
    X(png_error)                                                                                   \
    X(png_get_error_ptr)                                                                           \
    X(png_get_io_ptr)                                                                              \
    X(png_set_read_fn)                                                                             \
    X(png_set_user_limits)                                                                         \
    X(png_read_info)                                                                               \
    X(png_get_image_width)                                                                         \
    X(png_get_image_height)                                                                        \
    X(png_get_bit_depth)                                                                           \
    X(png_get_color_type)                                                                          \
    X(png_get_channels)                                                                            \
    X(png_get_valid)                                                                               \
    X(png_set_palette_to_rgb)                                                                      \
    X(png_set_expand_gray_1_2_4_to_8)                                                              \
    X(png_set_gray_to_rgb)                                                                         \
    X(png_set_tRNS_to_alpha)                                                                       \
    X(png_set_scale_16)                                                                            \
    X(png_set_interlace_handling)                                                                  \
    X(png_read_update_info)                                                                        \
    X(png_read_image)                                                                              \
    X(png_read_end)

// When a libpng with this soname is already in the process, dlopen gives a handle to that copy and
// loads no second one.
PINPOST_LATE_FUNCTIONS(PngFunctions, Png, PINPOST_PNG, "libpng16.so.16")

} // namespace

extern "C" {

// version is the one in the caller's png.h; libpng compares it with its own and returns null if
// they do not fit, or if memory runs out. errorPointer is what png_get_error_ptr later gives to
// onError and onWarning.
PINPOST_LATE_DEFINITION png_structp png_create_read_struct(png_const_charp version,
                                                           png_voidp errorPointer,
                                                           png_error_ptr onError,
                                                           png_error_ptr onWarning) {
    return Png().png_create_read_struct(version, errorPointer, onError, onWarning);
}

PINPOST_LATE_DEFINITION png_infop png_create_info_struct(png_const_structrp png) {
    return Png().png_create_info_struct(png);
}

// Takes the addresses of the caller's pointers, and libpng sets them to null once freed; info and
// endInfo may be null when there is none.
PINPOST_LATE_DEFINITION void png_destroy_read_struct(png_structpp png, png_infopp info,
                                                     png_infopp endInfo) {
    Png().png_destroy_read_struct(png, info, endInfo);
}

// png.h declares this function as one that does not return, so its body must not reach its end;
// abort() guarantees that should the call through the pointer come back.
PINPOST_LATE_DEFINITION void png_error(png_const_structrp png, png_const_charp message) {
    Png().png_error(png, message);
    // libpng's own never returns: it jumps to the decoder's set-up.
    std::abort();
}

PINPOST_LATE_DEFINITION png_voidp png_get_error_ptr(png_const_structrp png) {
    return Png().png_get_error_ptr(png);
}

// Gives a read function the io that was set through png_set_read_fn, its only way to the source of
// the bytes.
PINPOST_LATE_DEFINITION png_voidp png_get_io_ptr(png_const_structrp png) {
    return Png().png_get_io_ptr(png);
}

// Has to be called before png_read_info, which already draws bytes through read.
PINPOST_LATE_DEFINITION void png_set_read_fn(png_structrp png, png_voidp io, png_rw_ptr read) {
    Png().png_set_read_fn(png, io, read);
}

// Has to come before png_read_info too: the width and height in the header are checked there, and
// a larger picture ends in png_error.
PINPOST_LATE_DEFINITION void png_set_user_limits(png_structrp png, png_uint_32 width,
                                                 png_uint_32 height) {
    Png().png_set_user_limits(png, width, height);
}

// Reads up to the first picture data. The size, the colour type and the chunks before the data are
// known only after this, and the choice of png_set_ conversions rests on them.
PINPOST_LATE_DEFINITION void png_read_info(png_structrp png, png_inforp info) {
    Png().png_read_info(png, info);
}

PINPOST_LATE_DEFINITION png_uint_32 png_get_image_width(png_const_structrp png,
                                                        png_const_inforp info) {
    return Png().png_get_image_width(png, info);
}

PINPOST_LATE_DEFINITION png_uint_32 png_get_image_height(png_const_structrp png,
                                                         png_const_inforp info) {
    return Png().png_get_image_height(png, info);
}

// Tells the depth as stored in the file until png_read_update_info, and the depth after conversion
// from then on.
PINPOST_LATE_DEFINITION png_byte png_get_bit_depth(png_const_structrp png, png_const_inforp info) {
    return Png().png_get_bit_depth(png, info);
}

PINPOST_LATE_DEFINITION png_byte png_get_color_type(png_const_structrp png, png_const_inforp info) {
    return Png().png_get_color_type(png, info);
}

// Changes with the conversions as well: a palette picture has 1 channel at first, and 3 or, with
// transparency, 4 after png_set_palette_to_rgb and png_read_update_info.
PINPOST_LATE_DEFINITION png_byte png_get_channels(png_const_structrp png, png_const_inforp info) {
    return Png().png_get_channels(png, info);
}

// Returns the flag itself, not 1, when the chunk is there and 0 when it is not, so the result is
// to be tested against zero.
PINPOST_LATE_DEFINITION png_uint_32 png_get_valid(png_const_structrp png, png_const_inforp info,
                                                  png_uint_32 flag) {
    return Png().png_get_valid(png, info, flag);
}

// This and the other conversions below only note a request in png; rows come out converted once
// png_read_update_info has taken the requests in.
PINPOST_LATE_DEFINITION void png_set_palette_to_rgb(png_structrp png) {
    Png().png_set_palette_to_rgb(png);
}

// Values are stretched to the full range and not just widened: a 1-bit 1 becomes 255 and a 2-bit 2
// becomes 170.
PINPOST_LATE_DEFINITION void png_set_expand_gray_1_2_4_to_8(png_structrp png) {
    Png().png_set_expand_gray_1_2_4_to_8(png);
}

PINPOST_LATE_DEFINITION void png_set_gray_to_rgb(png_structrp png) {
    Png().png_set_gray_to_rgb(png);
}

// Turns the transparency chunk into a real alpha channel, so it makes sense only where
// png_get_valid finds PNG_INFO_tRNS.
PINPOST_LATE_DEFINITION void png_set_tRNS_to_alpha(png_structrp png) {
    Png().png_set_tRNS_to_alpha(png);
}

// Brings 16-bit samples down to 8 by scaling, so that 65535 becomes 255; it leaves pictures of
// lower depth as they are.
PINPOST_LATE_DEFINITION void png_set_scale_16(png_structrp png) {
    Png().png_set_scale_16(png);
}

// Returns the number of passes over the rows, 7 for an interlaced picture and 1 for others. It
// must precede png_read_update_info, which settles how rows are delivered.
PINPOST_LATE_DEFINITION int png_set_interlace_handling(png_structrp png) {
    return Png().png_set_interlace_handling(png);
}

// Call it once, after the last conversion is requested and before row buffers are sized, since the
// sizes in info change here.
PINPOST_LATE_DEFINITION void png_read_update_info(png_structrp png, png_inforp info) {
    Png().png_read_update_info(png, info);
}

// rows needs one pointer for each row of the picture, each to a buffer big enough for a converted
// row; libpng runs all the passes itself.
PINPOST_LATE_DEFINITION void png_read_image(png_structrp png, png_bytepp rows) {
    Png().png_read_image(png, rows);
}

// Reads what follows the picture data, so damage after the last row can still end in png_error
// here.
PINPOST_LATE_DEFINITION void png_read_end(png_structrp png, png_inforp info) {
    Png().png_read_end(png, info);
}

} // extern "C"
