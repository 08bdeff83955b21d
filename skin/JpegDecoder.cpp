#include "JpegDecoder.h"

#include "Exception.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace pinpost::skin {

namespace {

// libjpeg's default error handler ends the process; ours jumps back to the decoder with the
// library's own text so the failure becomes an exception outside libjpeg's C frames.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void OnMessage(j_common_ptr, int) {} // warnings (a truncated file, say) must not print

} // namespace

RgbImage DecodeJpeg(std::string_view bytes, int maxSide) {
    if (bytes.empty())
        throw Exception("The picture data is empty");
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.emit_message = OnMessage;
    // Only trivially destructible objects live across the jump; `image` is filled after it.
    RgbImage image;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        throw Exception(std::string("The picture cannot be decoded: ") + errors.message);
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    const auto side = static_cast<JDIMENSION>(maxSide);
    if (info.image_width > side || info.image_height > side) {
        jpeg_destroy_decompress(&info);
        throw Exception("The picture is larger than " + std::to_string(maxSide) + " x " +
                        std::to_string(maxSide) + " pixels");
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image.width = static_cast<int>(info.output_width);
    image.height = static_cast<int>(info.output_height);
    const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
    image.pixels.assign(stride * static_cast<std::size_t>(image.height), '\0');
    while (info.output_scanline < info.output_height) {
        JSAMPROW row =
            reinterpret_cast<JSAMPROW>(image.pixels.data() + stride * info.output_scanline);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

} // namespace pinpost::skin
