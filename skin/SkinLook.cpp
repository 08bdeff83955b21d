/*
 * Turns the text values of a skin's options into checked colours, sizes, flags and names.
 * ReadPackedSkin unpacks the files, parses the options file among them and hands both to
 * ReadSkinLook, which runs ReadSection once for each part of the window. ReadSection asks a
 * SectionReader for one key after another: an absent key leaves its field unset, while a malformed
 * value ends the whole reading through Fail. The picture is copied into the look's image map, so a
 * finished look no longer depends on the unpacked files.
 */
#include "SkinLook.h"

#include "AsciiText.h"
#include "SkinFailure.h"

#include <algorithm>
#include <charconv>

namespace pinpost::skin {

namespace {

// "#FF8000" is read as the number 0xFF8000; shifting by 16, 8 and 0 and keeping the low byte each
// time gives 255, 128 and 0.
std::optional<Rgb> ParseColour(std::string_view value) {
    if (value.size() != 7 || value[0] != '#')
        return std::nullopt;
    unsigned int rgb = 0;
    const char* first = value.data() + 1;
    const char* last = value.data() + value.size();
    const auto [end, error] = std::from_chars(first, last, rgb, 16);
    // `end` short of `last` means a character that is no hex digit: "#12G456" stops at the G and
    // is refused.
    if (error != std::errc() || end != last)
        return std::nullopt;
    return Rgb{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
               static_cast<std::uint8_t>(rgb)};
}

// Looks up and converts the values of one section. It keeps a reference to the options, which must
// therefore outlive it.
class SectionReader {
public:
    SectionReader(const SkinOptions& options, const char* section)
        : m_options(options), m_section(section) {}

    // Nothing means that the key is absent; a value that is there but is no colour throws, so a
    // typing error is not mistaken for an unset colour.
    std::optional<Rgb> Colour(const char* key) const {
        const std::string* value = m_options.Find(m_section, key);
        if (!value)
            return std::nullopt;
        if (auto colour = ParseColour(*value))
            return colour;
        Fail(Where(key) + " is not a colour of the form #RRGGBB: " + Quote(*value));
    }

    // An absent key gives 0 whatever the range is, so `low` has to be above 0 for a caller to tell
    // the two apart; FONTSIZE asks for 6 to 48.
    int Integer(const char* key, int low, int high) const {
        const std::string* value = m_options.Find(m_section, key);
        if (!value)
            return 0;
        int number = 0;
        const auto [end, error] =
            std::from_chars(value->data(), value->data() + value->size(), number);
        // Text behind the digits ("12px"), an empty value and a number too big for an int are all
        // refused here, as well as one outside the range.
        if (error != std::errc() || end != value->data() + value->size() || number < low ||
            number > high)
            Fail(Where(key) + " must be a whole number from " + std::to_string(low) + " to " +
                 std::to_string(high) + ": " + Quote(*value));
        return number;
    }

    // Three outcomes: true, false, or nothing for an absent key, which leaves the control's own
    // weight in place.
    std::optional<bool> Flag(const char* key) const {
        const std::string* value = m_options.Find(m_section, key);
        if (!value)
            return std::nullopt;
        const std::string upper = ascii::ToUpper(*value);
        if (upper == "1" || upper == "TRUE" || upper == "YES")
            return true;
        if (upper == "0" || upper == "FALSE" || upper == "NO")
            return false;
        Fail(Where(key) + " must be 1 or 0: " + Quote(*value));
    }

    std::string Text(const char* key) const {
        const std::string* value = m_options.Find(m_section, key);
        if (!value)
            return {};
        // Bytes from 0x80 up pass, so names outside ASCII can be used. Without the cast they would
        // be negative where char is signed and count as control characters.
        if (value->size() > 64 || std::any_of(value->begin(), value->end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
            }))
            Fail(Where(key) + " is not a usable name: " + Quote(*value));
        return *value;
    }

    // The unconverted value, for a key that takes a special word besides its normal form.
    const std::string* Raw(const char* key) const { return m_options.Find(m_section, key); }

    std::string Where(const char* key) const { return "The skin option " + m_section + "." + key; }

private:
    const SkinOptions& m_options;
    std::string m_section;
};

SectionLook ReadSection(const SkinOptions& options, const char* section, const SkinFiles& files,
                        std::map<std::string, std::string>& images) {
    const SectionReader read(options, section);
    SectionLook look;
    // "none" has to be caught before Colour sees it, since Colour would reject it as malformed.
    if (const std::string* colour = read.Raw("COLOR"); colour && ascii::ToUpper(*colour) == "NONE")
        look.seeThrough = true;
    else
        look.color = read.Colour("COLOR");
    look.textColor = read.Colour("TEXTCOLOR");
    look.borderColor = read.Colour("BORDERCOLOR");
    look.hotColor = read.Colour("HOTCOLOR");
    look.pressedColor = read.Colour("PRESSEDCOLOR");
    look.selectionColor = read.Colour("SELECTIONCOLOR");
    look.selectionTextColor = read.Colour("SELECTIONTEXTCOLOR");
    look.fontName = read.Text("FONTNAME");
    look.fontSize = read.Integer("FONTSIZE", 6, 48);
    look.fontBold = read.Flag("FONTBOLD");
    // Only the window's background takes a picture; other sections are drawn from colours.
    if (std::string_view(section) == "FORM")
        look.image = read.Text("IMAGE");
    // An absent or empty IMAGE both mean no picture; from here on a name is present and must lead
    // to a file.
    if (!look.image.empty()) {
        if (!IsSafeFileName(look.image))
            Fail(read.Where("IMAGE") + " is not a usable file name: " + Quote(look.image));
        const auto found = files.find(look.image);
        if (found == files.end())
            Fail("The skin image " + Quote(look.image) + " is missing");
        // The size is checked before the bytes are copied into the look.
        if (found->second.size() > kMaxImageBytes)
            Fail("The skin image " + Quote(look.image) + " is larger than a skin image may be");
        images.emplace(look.image, found->second);
    }
    return look;
}

} // namespace

// An empty name fails IsSafeFileName too, so an empty IMAGE lists nothing, in keeping with
// ReadSection, which takes it as no picture.
std::vector<std::string> ReferencedImages(const SkinOptions& options) {
    std::vector<std::string> names;
    const std::string* image = options.Find("FORM", "IMAGE");
    if (image && IsSafeFileName(*image))
        names.push_back(*image);
    return names;
}

// The order of the calls decides which mistake is reported when a skin has several: one in FORM
// comes before one in EDIT.
SkinLook ReadSkinLook(const SkinOptions& options, const SkinFiles& files) {
    SkinLook look;
    look.form = ReadSection(options, "FORM", files, look.images);
    look.formTitle = ReadSection(options, "FORMTITLE", files, look.images);
    look.groupBox = ReadSection(options, "GROUPBOX", files, look.images);
    look.edit = ReadSection(options, "EDIT", files, look.images);
    look.button = ReadSection(options, "BUTTON", files, look.images);
    look.statusBar = ReadSection(options, "STATUSBAR", files, look.images);
    return look;
}

SkinLook ReadPackedSkin(std::string_view packed) {
    const SkinFiles files = UnpackSkin(packed);
    // The lookup is needed because UnpackSkin checks only the container and accepts a pack without
    // an options file.
    const auto options = files.find(kOptionsFileName);
    if (options == files.end())
        Fail("The packed skin holds no Options.dat");
    return ReadSkinLook(ParseSkinOptions(options->second), files);
}

} // namespace pinpost::skin
