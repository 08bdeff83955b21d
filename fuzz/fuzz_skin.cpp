// The skin reader on arbitrary bytes: as a packed skin, as the text of Options.dat, and as a
// PNG picture.
// Every input must end in a look or a pinpost::Exception, within the reader's memory bounds.

#include "Exception.h"
#include "PngDecoder.h"
#include "SkinLook.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    namespace skin = pinpost::skin;
    try {
        skin::ReadPackedSkin(bytes);
    } catch (const pinpost::Exception&) {
    }
    // The same bytes behind the signature reach the inflater and the container parser.
    try {
        skin::ReadPackedSkin(std::string(skin::kPackedSignature) + std::string(bytes));
    } catch (const pinpost::Exception&) {
    }
    try {
        const skin::SkinOptions options = skin::ParseSkinOptions(bytes);
        skin::ReadSkinLook(options, {{"rain.png", "png"}});
    } catch (const pinpost::Exception&) {
    }
    // Behind a PNG signature, so that libpng reads the chunks that follow.
    try {
        skin::DecodePng(std::string("\x89PNG\r\n\x1A\n", 8) + std::string(bytes), 1024);
    } catch (const pinpost::Exception&) {
    }
    return 0;
}
