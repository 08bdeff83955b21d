#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The skin reader: pure functions over bytes, free of Qt, so that the packing tool and the fuzz
// target use the very code the window does. Every failure is a pinpost::Exception whose message
// a user can read; no input makes these functions allocate beyond the limits below.
namespace pinpost::skin {

// Limits a skin must keep. They are far above what a real skin needs and low enough that a
// hostile file costs little memory.
inline constexpr std::size_t kMaxPackedBytes = 8u << 20;    // the .asz file on disk
inline constexpr std::size_t kMaxUnpackedBytes = 16u << 20; // all files of a skin together
inline constexpr std::size_t kMaxFiles = 64;
inline constexpr std::size_t kMaxNameBytes = 128;
inline constexpr std::size_t kMaxOptionsBytes = 64u << 10;
inline constexpr std::size_t kMaxLineBytes = 1024;
inline constexpr std::size_t kMaxImageBytes = 4u << 20;

// The first bytes of every packed skin.
inline constexpr std::string_view kPackedSignature = "PinpostSkinPack 1\n";
inline constexpr const char* kOptionsFileName = "Options.dat";
inline constexpr const char* kNotPackedMessage = "Loaded data is not a packed AlphaSkin file";

// The files of one skin, name to bytes. Names are relative, '/'-separated and safe
// (IsSafeFileName); comparisons are exact.
using SkinFiles = std::map<std::string, std::string>;

// A name made of 1 to kMaxNameBytes bytes of [A-Za-z0-9._-] segments joined by '/', none of them
// empty, "." or "..": so a name can never leave the skin's folder.
bool IsSafeFileName(std::string_view name);

bool HasPackedSignature(std::string_view bytes);

// The signature, then one zlib stream holding: file count (u32), then per file its name length
// (u16), name, data length (u32) and data; integers little-endian. Throws for unsafe names or
// a skin beyond the limits.
std::string PackSkin(const SkinFiles& files);
// The inverse of PackSkin. Throws kNotPackedMessage when the signature is missing, and a
// message naming the fault for damaged, truncated or oversized data.
SkinFiles UnpackSkin(std::string_view packed);

// Options.dat: "[SECTION]" lines open a section, "Key = Value" lines set a key in the current
// one, blank lines and lines starting with ';' or '#' are skipped. Section and key names are
// kept upper-case; a later key replaces an earlier one.
struct SkinOptions {
    std::map<std::string, std::map<std::string, std::string>> sections;

    // The value of section.key, or nothing.
    const std::string* Find(const std::string& section, const std::string& key) const;
};
SkinOptions ParseSkinOptions(std::string_view text);

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// The look of one section. Unset values leave the control's own look in place.
struct SectionLook {
    std::optional<Rgb> color;
    bool seeThrough = false; // Color = none: the surface behind shows through
    std::optional<Rgb> textColor;
    std::optional<Rgb> borderColor;
    std::optional<Rgb> hotColor;     // under the mouse
    std::optional<Rgb> pressedColor; // pressed or checked
    std::optional<Rgb> selectionColor;
    std::optional<Rgb> selectionTextColor;
    std::string fontName;
    int fontSize = 0; // pixels; 0 keeps the control's own
    std::optional<bool> fontBold;
    std::string image; // FORM only: a file of the skin drawn tiled; empty for none
};

struct SkinLook {
    SectionLook form;
    SectionLook formTitle;
    SectionLook groupBox;
    SectionLook edit;
    SectionLook button;
    SectionLook statusBar;
    // The bytes of every image the look names.
    std::map<std::string, std::string> images;
};

// The section names a skin may hold.
inline constexpr const char* kSections[] = {"FORM",      "EDIT",     "BUTTON",
                                            "FORMTITLE", "GROUPBOX", "STATUSBAR"};

// Names of the image files the options refer to (only safe names; ReadSkinLook reports the
// others).
std::vector<std::string> ReferencedImages(const SkinOptions& options);

// Checks and converts the options; images are taken from `files`. Throws naming the first bad
// value or missing image.
SkinLook ReadSkinLook(const SkinOptions& options, const SkinFiles& files);

// UnpackSkin, then the options and look of the packed skin.
SkinLook ReadPackedSkin(std::string_view packed);

} // namespace pinpost::skin
