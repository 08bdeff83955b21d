// The window opens c-ares, PCRE2, libjpeg, libpng and zlib the first time it calls them: a
// library or function that is not there is a failure the user can act on, and a found function
// is the library's own.
#include "LateLibrary.h"

#include "Exception.h"

#include <ares.h>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <zlib.h>
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

using pinpost::ui::late::Bind;
using pinpost::ui::late::FindFunction;
using pinpost::ui::late::OpenLibrary;

// The message of the Exception `failing` throws, or "" when it throws none.
template <typename Failing> std::string FailureOf(Failing failing) {
    try {
        failing();
    } catch (const pinpost::Exception& failure) {
        return failure.Message();
    }
    return "";
}

TEST(LateLibraryTest, AMissingLibraryOrFunctionIsNamedWithWhatToDo) {
    const std::string noLibrary = FailureOf([] { OpenLibrary("libpinpost-absent.so.9"); });
    EXPECT_NE(noLibrary.find("The library libpinpost-absent.so.9 cannot be loaded"),
              std::string::npos)
        << noLibrary;
    EXPECT_NE(noLibrary.find("reinstall Pinpost"), std::string::npos) << noLibrary;

    void* zlib = OpenLibrary("libz.so.1");
    const std::string noFunction =
        FailureOf([zlib] { FindFunction(zlib, "libz.so.1", "pinpost_absent_function"); });
    EXPECT_NE(noFunction.find("The library libz.so.1 has no function pinpost_absent_function"),
              std::string::npos)
        << noFunction;
}

TEST(LateLibraryTest, AFoundFunctionIsTheLibrarysOwn) {
    void* zlib = OpenLibrary("libz.so.1");
    decltype(&::zlibVersion) version = nullptr;
    Bind(zlib, "libz.so.1", "zlibVersion", version);
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), zlibVersion());
    // Through the program's own definition, which opens the library on its first call.
    EXPECT_EQ(compressBound(1000), 1000 + (1000 >> 12) + (1000 >> 14) + (1000 >> 25) + 13);
}

// One call into each library through the program's definitions: the first finds every function
// the program defines for that library, or fails naming the one that is missing.
TEST(LateLibraryTest, EachLibrarysFunctionsAreFoundOnTheFirstCall) {
    const std::pair<const char*, std::function<bool()>> calls[] = {
        {"c-ares", [] { return ares_library_init(ARES_LIB_INIT_ALL) == ARES_SUCCESS; }},
        {"libjpeg",
         [] {
             jpeg_error_mgr errors{};
             return jpeg_std_error(&errors) == &errors && errors.error_exit != nullptr;
         }},
        {"libpng",
         [] {
             png_structp png =
                 png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
             const bool made = png != nullptr;
             png_destroy_read_struct(&png, nullptr, nullptr);
             return made && png == nullptr;
         }},
        {"PCRE2",
         [] {
             pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
             const bool made =
                 context != nullptr && pcre2_set_newline(context, PCRE2_NEWLINE_ANY) == 0;
             pcre2_compile_context_free(context);
             return made;
         }},
        {"zlib", [] { return compressBound(0) == 13; }},
    };
    for (const auto& [library, call] : calls) {
        bool answered = false;
        EXPECT_NO_THROW(answered = call()) << library;
        EXPECT_TRUE(answered) << library;
    }
}

} // namespace
