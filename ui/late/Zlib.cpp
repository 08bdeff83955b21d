// zlib, which Qt has loaded already: a skin file is inflated through it.

#include "LateLibrary.h"

#include <zlib.h>

namespace {

// Callers write inflateInit, a macro that passes their zlib version and the size of z_stream to
// inflateInit_, so the list needs the name with the underscore.
#define PINPOST_ZLIB(X)                                                                            \
    X(inflateInit_)                                                                                \
    X(inflate)                                                                                     \
    X(inflateEnd)                                                                                  \
    X(compressBound)                                                                               \
    X(compress2)

PINPOST_LATE_FUNCTIONS(ZlibFunctions, Zlib, PINPOST_ZLIB, "libz.so.1")

} // namespace

extern "C" {

PINPOST_LATE_DEFINITION int inflateInit_(z_streamp stream, const char* version, int size) {
    return Zlib().inflateInit_(stream, version, size);
}

// One call may stop with input left over or the output full, so callers repeat it until
// Z_STREAM_END or an error.
PINPOST_LATE_DEFINITION int inflate(z_streamp stream, int flush) {
    return Zlib().inflate(stream, flush);
}

// Frees what inflateInit_ allocated, so it is needed after a failed inflate too.
PINPOST_LATE_DEFINITION int inflateEnd(z_streamp stream) {
    return Zlib().inflateEnd(stream);
}

PINPOST_LATE_DEFINITION uLong compressBound(uLong size) {
    return Zlib().compressBound(size);
}

// outSize works both ways: it holds the room in out on entry and the bytes written on return. Room
// of compressBound(inSize) is enough for any input.
PINPOST_LATE_DEFINITION int compress2(Bytef* out, uLongf* outSize, const Bytef* in, uLong inSize,
                                      int level) {
    return Zlib().compress2(out, outSize, in, inSize, level);
}

} // extern "C"
