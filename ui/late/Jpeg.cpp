// libjpeg, which only a skin with a JPEG picture needs.

#include "LateLibrary.h"

#include <cstdio>
#include <jpeglib.h>

namespace {

// Callers write jpeg_create_decompress, which is a macro over jpeg_CreateDecompress; the list
// needs the function the library really exports.
#define PINPOST_JPEG(X)                                                                            \
    X(jpeg_std_error)                                                                              \
    X(jpeg_CreateDecompress)                                                                       \
    X(jpeg_destroy_decompress)                                                                     \
    X(jpeg_mem_src)                                                                                \
    X(jpeg_read_header)                                                                            \
    X(jpeg_start_decompress)                                                                       \
    X(jpeg_read_scanlines)                                                                         \
    X(jpeg_finish_decompress)

// The soname also stands for struct layouts: callers and library share jpeg_decompress_struct, so
// the jpeglib.h used in the build must belong to the same libjpeg ABI.
PINPOST_LATE_FUNCTIONS(JpegFunctions, Jpeg, PINPOST_JPEG, "libjpeg.so.62")

} // namespace

extern "C" {

// libjpeg wants an error manager in place before the decompressor is created, so a decoder that
// keeps this order opens the library here.
PINPOST_LATE_DEFINITION struct jpeg_error_mgr* jpeg_std_error(struct jpeg_error_mgr* errors) {
    return Jpeg().jpeg_std_error(errors);
}

// version and size come from the macro in the caller's jpeglib.h. libjpeg compares them with its
// own and reports a mismatch through the error manager.
PINPOST_LATE_DEFINITION void jpeg_CreateDecompress(j_decompress_ptr info, int version,
                                                   size_t size) {
    Jpeg().jpeg_CreateDecompress(info, version, size);
}

PINPOST_LATE_DEFINITION void jpeg_destroy_decompress(j_decompress_ptr info) {
    Jpeg().jpeg_destroy_decompress(info);
}

// libjpeg reads straight from buffer and takes no copy, so the bytes must stay in place until
// decoding ends.
PINPOST_LATE_DEFINITION void jpeg_mem_src(j_decompress_ptr info, const unsigned char* buffer,
                                          unsigned long size) {
    Jpeg().jpeg_mem_src(info, buffer, size);
}

// An error handler may leave by longjmp through this frame; the forwarders keep no object with a
// destructor that such a jump would skip.
PINPOST_LATE_DEFINITION int jpeg_read_header(j_decompress_ptr info, boolean requireImage) {
    return Jpeg().jpeg_read_header(info, requireImage);
}

PINPOST_LATE_DEFINITION boolean jpeg_start_decompress(j_decompress_ptr info) {
    return Jpeg().jpeg_start_decompress(info);
}

// May deliver fewer rows than most, so callers advance by the count returned.
PINPOST_LATE_DEFINITION JDIMENSION jpeg_read_scanlines(j_decompress_ptr info, JSAMPARRAY rows,
                                                       JDIMENSION most) {
    return Jpeg().jpeg_read_scanlines(info, rows, most);
}

// libjpeg raises an error here if rows are still unread; a decoder that stops early goes to
// jpeg_destroy_decompress instead.
PINPOST_LATE_DEFINITION boolean jpeg_finish_decompress(j_decompress_ptr info) {
    return Jpeg().jpeg_finish_decompress(info);
}

} // extern "C"
