// The skin reader over bytes: the packed container, Options.dat and the checked look.

#include "Exception.h"
#include "SkinLook.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

using namespace pinpost::skin;

// The text mixes what the parser has to accept: a comment, names in different case, spaces around
// the equals sign or none, one CRLF line end, and "none" as a colour.
const char* const kOptions = "; a comment\n"
                             "[FORM]\n"
                             "Color = #030803\n"
                             "TextColor=#00FF41\n"
                             "Image = tiles/rain.png\n"
                             "[groupbox]\n"
                             "color = none\n"
                             "TextColor = #00E63A\r\n"
                             "[EDIT]\n"
                             "Color = #000000\n"
                             "FontName = Tahoma\n"
                             "FontSize = 12\n"
                             "FontBold = 1\n";

// The image is only the 8-byte PNG signature. These tests compare its bytes and never decode it.
SkinFiles SampleFiles() {
    return {{"Options.dat", kOptions}, {"tiles/rain.png", std::string("\x89PNG\r\n\x1a\n", 8)}};
}

// Runs the action and returns its failure's message. Without a failure it returns a fixed text, so
// a comparison with an expected message fails visibly. Other exception types pass through and fail
// the test.
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const pinpost::Exception& failure) {
        return failure.Message();
    }
    return "(no failure)";
}

// A packed skin whose zlib stream holds `container` as given, checked or not.
std::string PackRaw(const std::string& container) {
    // compressBound gives the largest size the output can need; the string is cut to the real size
    // afterwards.
    uLongf size = compressBound(container.size());
    std::string out(kPackedSignature);
    out.resize(out.size() + size);
    compress2(reinterpret_cast<Bytef*>(out.data() + kPackedSignature.size()), &size,
              reinterpret_cast<const Bytef*>(container.data()), container.size(), 9);
    // compress2 has put the real length in size. Left uncut, the unused room would count as data
    // after the stream's end.
    out.resize(kPackedSignature.size() + size);
    return out;
}

// Low byte first, as the container stores its numbers: 0x01020304 becomes 04 03 02 01. The braces
// build the string from single characters, so zero bytes are kept.
std::string U32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}
// Low byte first too: 5 becomes 05 00.
std::string U16(std::uint16_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8)};
}

TEST(SkinReader, PackedSkinComesBackFileForFile) {
    const SkinFiles files = SampleFiles();
    const std::string packed = PackSkin(files);
    EXPECT_TRUE(HasPackedSignature(packed));
    EXPECT_EQ(UnpackSkin(packed), files);
}

TEST(SkinReader, PackedSkinReadsToItsLook) {
    const SkinLook look = ReadPackedSkin(PackSkin(SampleFiles()));
    // The hexadecimal pairs of #030803 are 3, 8 and 3.
    EXPECT_EQ(look.form.color, (Rgb{3, 8, 3}));
    EXPECT_EQ(look.form.textColor, (Rgb{0, 255, 0x41}));
    EXPECT_EQ(look.form.image, "tiles/rain.png");
    EXPECT_EQ(look.images.at("tiles/rain.png").size(), 8u);
    // The colour "none" sets seeThrough and leaves the colour itself empty, which differs from a
    // section that is absent.
    EXPECT_TRUE(look.groupBox.seeThrough);
    EXPECT_FALSE(look.groupBox.color);
    EXPECT_EQ(look.edit.fontName, "Tahoma");
    EXPECT_EQ(look.edit.fontSize, 12);
    EXPECT_EQ(look.edit.fontBold, true);
    EXPECT_FALSE(look.button.color); // no section: the control keeps its own look
}

TEST(SkinReader, DataWithoutTheSignatureIsNotAPackedSkin) {
    // The last case puts a lower case signature of 18 bytes before an otherwise intact body, so
    // the signature's case matters. The second case is only the beginning of a signature.
    for (const std::string& data :
         {std::string(), std::string("PinpostSkinPack"), std::string("[FORM]\nColor=#000000\n"),
          std::string("pinpostskinpack 1\n") + PackSkin(SampleFiles()).substr(18)}) {
        EXPECT_EQ(MessageOf([&] { UnpackSkin(data); }),
                  "Loaded data is not a packed AlphaSkin file");
    }
}

TEST(SkinReader, EveryTruncationIsRefusedWithAMessage) {
    const std::string packed = PackSkin(SampleFiles());
    // The loop stops before the full size, since the whole file is valid. Cuts fall in the
    // signature as well as in the zlib stream, down to its last checksum byte.
    for (std::size_t size = 0; size < packed.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_THROW(UnpackSkin(packed.substr(0, size)), pinpost::Exception);
    }
}

TEST(SkinReader, EveryFlippedByteIsRefusedOrReadSafely) {
    const std::string packed = PackSkin(SampleFiles());
    // Starts after the signature, so the damage reaches the code that inflates and parses.
    for (std::size_t at = kPackedSignature.size(); at < packed.size(); ++at) {
        std::string damaged = packed;
        // XOR with a value other than zero changes the byte whatever it was.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5a);
        try {
            // ReadPackedSkin also takes what survives unpacking through the options and the look.
            // A read that succeeds is accepted; an exception other than pinpost::Exception fails
            // the test.
            ReadPackedSkin(damaged);
        } catch (const pinpost::Exception& failure) {
            EXPECT_FALSE(failure.Message().empty());
        }
    }
}

TEST(SkinReader, TrailingBytesAfterTheStreamAreRefused) {
    EXPECT_EQ(MessageOf([] { UnpackSkin(PackSkin(SampleFiles()) + "x"); }),
              "The packed skin file has data after its end");
}

TEST(SkinReader, CompressionBombStopsAtTheUnpackedLimit) {
    // One file named "a" whose data alone is a byte over the limit. Zeros pack into very little,
    // so the size of the packed file gives no warning and the limit has to hold while inflating.
    const std::string container = U32(1) + U16(1) + "a" + U32(kMaxUnpackedBytes + 1) +
                                  std::string(kMaxUnpackedBytes + 1, '\0');
    EXPECT_EQ(MessageOf([&] { UnpackSkin(PackRaw(container)); }),
              "The packed skin is larger than a skin may be");
}

TEST(SkinReader, AbsurdCountsAndLengthsAreRefused) {
    // Only the count is present, so the message shows that it is checked before the first entry is
    // read.
    EXPECT_EQ(MessageOf([] { UnpackSkin(PackRaw(U32(0xffffffff))); }),
              "The packed skin holds more files than a skin may");
    // The container is 15 bytes long. Adding the length 0xffffffff to that position in 32 bits
    // would wrap to 14 and seem to fit, so the length must be compared without such a sum.
    EXPECT_EQ(MessageOf([] { UnpackSkin(PackRaw(U32(1) + U16(5) + "a.dat" + U32(0xffffffff))); }),
              "The packed skin's list of files is damaged");
    // The name claims 65535 bytes where one follows.
    EXPECT_EQ(MessageOf([] { UnpackSkin(PackRaw(U32(1) + U16(0xffff) + "a")); }),
              "The packed skin's list of files is damaged");
    // Bytes left inside the container after its last file are damage as well, apart from bytes
    // that follow the zlib stream.
    EXPECT_EQ(MessageOf([] { UnpackSkin(PackRaw(U32(0) + "junk")); }),
              "The packed skin's list of files is damaged");
}

TEST(SkinReader, NamesThatLeaveTheSkinFolderAreRefused) {
    // The list covers parent steps, absolute paths, backslashes, empty parts, a "." part, a
    // trailing slash, a drive prefix and spaces.
    for (const char* name : {"../evil", "/etc/passwd", "a/../../b", "a\\b", "", "a//b", "./a", "a/",
                             "c:evil", "name with space"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsSafeFileName(name));
        const std::string n(name);
        // An entry is the name's length, the name, the data's length and the data; the file count
        // comes before the first one. Each name is tried through UnpackSkin too, so the rule is
        // shown to apply to unpacking and not just to the function.
        const std::string container = U32(1) + U16(n.size()) + n + U32(1) + "x";
        EXPECT_EQ(MessageOf([&] { UnpackSkin(PackRaw(container)); }),
                  "The packed skin holds a file with an unusable name");
    }
    EXPECT_TRUE(IsSafeFileName("Options.dat"));
    EXPECT_TRUE(IsSafeFileName("images/rain-1_b.png"));
    // Each character is allowed here, so only the length, one over the limit, can be the cause.
    EXPECT_FALSE(IsSafeFileName(std::string(kMaxNameBytes + 1, 'a')));
}

TEST(SkinReader, AFileTwiceIsRefused) {
    // The entry is valid by itself; only its repetition is wrong.
    const std::string entry = U16(1) + "a" + U32(1) + "x";
    EXPECT_EQ(MessageOf([&] { UnpackSkin(PackRaw(U32(2) + entry + entry)); }),
              "The packed skin holds the file \"a\" twice");
}

TEST(SkinReader, PackedSkinWithoutOptionsIsRefused) {
    EXPECT_EQ(MessageOf([] {
                  // This container unpacks well. The lack of options shows only when the look is
                  // read.
                  ReadPackedSkin(PackSkin({{"other.dat", "x"}}));
              }),
              "The packed skin holds no Options.dat");
}

TEST(SkinOptions, SectionsAndKeysAreCaseBlindAndTrimmed) {
    // The text opens with a UTF-8 byte order mark, which must not become part of the first line.
    // Spaces inside the brackets and around key and value are dropped, and lookups use upper case
    // names.
    const SkinOptions options = ParseSkinOptions("\xEF\xBB\xBF[ edit ]\n  textcolor =  #010203 \n");
    ASSERT_NE(options.Find("EDIT", "TEXTCOLOR"), nullptr);
    EXPECT_EQ(*options.Find("EDIT", "TEXTCOLOR"), "#010203");
    EXPECT_EQ(options.Find("EDIT", "COLOR"), nullptr);
}

TEST(SkinOptions, MalformedLinesAreNamedByNumber) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"Color=#000000\n", "Line 1 of the skin's Options.dat sets a key before any [SECTION]"},
        {"[FORM]\nno equals sign\n",
         "Line 2 of the skin's Options.dat is not of the form Key = Value: \"no equals sign\""},
        {"[FORM\n", "Line 1 of the skin's Options.dat is not a section name: \"[FORM\""},
        {"[FORM]\n= value\n",
         "Line 2 of the skin's Options.dat is not of the form Key = Value: \"= value\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageOf([&] { ParseSkinOptions(c.text); }), c.message);
    // The text is one long comment, so its size is refused even though it sets nothing.
    EXPECT_EQ(MessageOf([] { ParseSkinOptions(std::string(kMaxOptionsBytes + 1, ';')); }),
              "The skin's Options.dat is larger than it may be");
    // The semicolon makes the line one byte longer than allowed, which shows that comments count
    // towards the limit too.
    EXPECT_EQ(MessageOf([] { ParseSkinOptions("[FORM]\n;" + std::string(kMaxLineBytes, 'x')); }),
              "Line 2 of the skin's Options.dat is too long");
}

TEST(SkinLook, BadValuesAreNamedBySectionAndKey) {
    struct Case {
        const char* options;
        const char* message;
    };
    // Colours of five and seven digits surround the required six. 4000000000 does not fit a signed
    // 32-bit int, so it must not wrap into the range. Messages give the key in upper case however
    // the file wrote it.
    const Case cases[] = {
        {"[EDIT]\nColor = green\n",
         "The skin option EDIT.COLOR is not a colour of the form #RRGGBB: \"green\""},
        {"[BUTTON]\nTextColor = #12345\n",
         "The skin option BUTTON.TEXTCOLOR is not a colour of the form #RRGGBB: \"#12345\""},
        {"[BUTTON]\nTextColor = #1234567\n",
         "The skin option BUTTON.TEXTCOLOR is not a colour of the form #RRGGBB: \"#1234567\""},
        {"[STATUSBAR]\nFontSize = 4000000000\n",
         "The skin option STATUSBAR.FONTSIZE must be a whole number from 6 to 48: \"4000000000\""},
        {"[STATUSBAR]\nFontSize = 2\n",
         "The skin option STATUSBAR.FONTSIZE must be a whole number from 6 to 48: \"2\""},
        {"[GROUPBOX]\nFontBold = maybe\n",
         "The skin option GROUPBOX.FONTBOLD must be 1 or 0: \"maybe\""},
        {"[FORM]\nImage = ../../etc/passwd\n",
         "The skin option FORM.IMAGE is not a usable file name: \"../../etc/passwd\""},
        {"[FORM]\nImage = missing.png\n", "The skin image \"missing.png\" is missing"},
    };
    // No files are passed, so "missing.png" has a usable name but nothing behind it.
    for (const Case& c : cases)
        EXPECT_EQ(MessageOf([&] { ReadSkinLook(ParseSkinOptions(c.options), {}); }), c.message);
}

TEST(SkinLook, QuotedValuesInMessagesAreShortAndPrintable) {
    const std::string options = "[EDIT]\nColor = \x01\x02" + std::string(100, 'z') + "\n";
    const std::string message = MessageOf([&] { ReadSkinLook(ParseSkinOptions(options), {}); });
    // The value has 102 characters and 40 are quoted: two control bytes shown as "?" and 38 of the
    // z's, then the dots.
    EXPECT_EQ(message, "The skin option EDIT.COLOR is not a colour of the form #RRGGBB: \"??" +
                           std::string(38, 'z') + "...\"");
}

TEST(SkinLook, OversizedImageIsRefused) {
    const SkinFiles files = {{"big.png", std::string(kMaxImageBytes + 1, 'x')}};
    EXPECT_EQ(MessageOf([&] { ReadSkinLook(ParseSkinOptions("[FORM]\nImage=big.png\n"), files); }),
              "The skin image \"big.png\" is larger than a skin image may be");
}

TEST(SkinLook, OnlyTheWindowBackgroundTakesAnImage) {
    // EDIT names an unusable file, yet nothing fails, because the key is not taken from that
    // section.
    const SkinOptions options =
        ParseSkinOptions("[FORM]\nImage=a.png\n[BUTTON]\nImage=b.png\n[EDIT]\nImage=../c\n");
    EXPECT_EQ(ReferencedImages(options), std::vector<std::string>{"a.png"});
    // b.png is not supplied. If the button's image counted, this call would fail with a missing
    // image.
    const SkinLook look = ReadSkinLook(options, {{"a.png", "png"}});
    EXPECT_EQ(look.form.image, "a.png");
    EXPECT_TRUE(look.button.image.empty());
    EXPECT_EQ(look.images.size(), 1u);
    // ReferencedImages leaves an unusable name out without failing; ReadSkinLook is what reports
    // it.
    EXPECT_EQ(ReferencedImages(ParseSkinOptions("[FORM]\nImage=../c\n")).size(), 0u);
}

} // namespace
