// PCRE2, which only a Search needs (GLib has its own copy loaded): opened at the first pattern.

#include "LateLibrary.h"

// Must come before pcre2.h, which then makes each plain name a macro for its 8-bit function, such
// as pcre2_compile for pcre2_compile_8. Lengths and offsets are then counted in bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

// These names are macros and are expanded on their way through X: pcre2_match yields a member
// pcre2_match_8 and a lookup of "pcre2_match_8", the name the library exports.
#define PINPOST_PCRE2(X)                                                                           \
    X(pcre2_compile_context_create)                                                                \
    X(pcre2_compile_context_free)                                                                  \
    X(pcre2_set_newline)                                                                           \
    X(pcre2_compile)                                                                               \
    X(pcre2_code_free)                                                                             \
    X(pcre2_get_error_message)                                                                     \
    X(pcre2_jit_compile)                                                                           \
    X(pcre2_match_data_create)                                                                     \
    X(pcre2_match_data_free)                                                                       \
    X(pcre2_match)                                                                                 \
    X(pcre2_get_ovector_pointer)

// The library must be the 8-bit one, to agree with PCRE2_CODE_UNIT_WIDTH: with another width the
// expanded names would not be found in it and the first call would throw.
PINPOST_LATE_FUNCTIONS(Pcre2Functions, Pcre2, PINPOST_PCRE2, "libpcre2-8.so.0")

} // namespace

extern "C" {

// The macro applies here too, so the function defined is pcre2_compile_context_create_8, the same
// one that callers built with width 8 refer to.
PINPOST_LATE_DEFINITION pcre2_compile_context*
pcre2_compile_context_create(pcre2_general_context* general) {
    return Pcre2().pcre2_compile_context_create(general);
}

PINPOST_LATE_DEFINITION void pcre2_compile_context_free(pcre2_compile_context* context) {
    Pcre2().pcre2_compile_context_free(context);
}

// The setting is stored in the context and read by pcre2_compile, so it has to be made before the
// pattern is compiled.
PINPOST_LATE_DEFINITION int pcre2_set_newline(pcre2_compile_context* context, uint32_t newline) {
    return Pcre2().pcre2_set_newline(context, newline);
}

// Returns null for a bad pattern; error then holds a code for pcre2_get_error_message and offset
// the place in the pattern.
PINPOST_LATE_DEFINITION pcre2_code* pcre2_compile(PCRE2_SPTR pattern, PCRE2_SIZE length,
                                                  uint32_t options, int* error, PCRE2_SIZE* offset,
                                                  pcre2_compile_context* context) {
    return Pcre2().pcre2_compile(pattern, length, options, error, offset, context);
}

PINPOST_LATE_DEFINITION void pcre2_code_free(pcre2_code* code) {
    Pcre2().pcre2_code_free(code);
}

// If size is too small the text is cut short and the result is negative.
PINPOST_LATE_DEFINITION int pcre2_get_error_message(int error, PCRE2_UCHAR* text, PCRE2_SIZE size) {
    return Pcre2().pcre2_get_error_message(error, text, size);
}

// A failure here does not spoil the code: pcre2_match still runs it, only without the compiled
// machine code.
PINPOST_LATE_DEFINITION int pcre2_jit_compile(pcre2_code* code, uint32_t options) {
    return Pcre2().pcre2_jit_compile(code, options);
}

// One pair is for the whole match and one for each group, so a pattern with two groups needs pairs
// to be 3.
PINPOST_LATE_DEFINITION pcre2_match_data* pcre2_match_data_create(uint32_t pairs,
                                                                  pcre2_general_context* general) {
    return Pcre2().pcre2_match_data_create(pairs, general);
}

PINPOST_LATE_DEFINITION void pcre2_match_data_free(pcre2_match_data* data) {
    Pcre2().pcre2_match_data_free(data);
}

// A negative result means no match or an error. Zero is still a match, but one with more groups
// than data has pairs for.
PINPOST_LATE_DEFINITION int pcre2_match(const pcre2_code* code, PCRE2_SPTR subject,
                                        PCRE2_SIZE length, PCRE2_SIZE start, uint32_t options,
                                        pcre2_match_data* data, pcre2_match_context* context) {
    return Pcre2().pcre2_match(code, subject, length, start, options, data, context);
}

// The array lies inside data, so it must not be used after pcre2_match_data_free. Pair n is at 2n
// and 2n+1: finding "b" in "abc" gives 1 and 2, the start and the end past it.
PINPOST_LATE_DEFINITION PCRE2_SIZE* pcre2_get_ovector_pointer(pcre2_match_data* data) {
    return Pcre2().pcre2_get_ovector_pointer(data);
}

} // extern "C"
