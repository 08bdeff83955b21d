#pragma once

#include "SkinOptions.h"
#include "SkinPack.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a skin's options mean for the window: colours, fonts and the background picture of each
// section, checked and converted.
namespace pinpost::skin {

// The largest picture a skin may hold.
inline constexpr std::size_t kMaxImageBytes = 4u << 20;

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
