/*
 * Turns the bytes of a skin into a checked SkinLook, and packs a set of files into the same form.
 * ReadPackedSkin runs the whole path: UnpackSkin inflates the stream and splits it into named
 * files, ParseSkinOptions turns the options text into sections and keys, and ReadSkinLook converts
 * these to colours, fonts and images. PackSkin writes with PutU16 and PutU32 the layout that
 * ContainerReader reads, so a change to one side needs the same change on the other. Nothing is
 * kept between calls, and bad input ends in an exception thrown through Fail.
 */
#include "SkinReader.h"

#include "Exception.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <zlib.h>

namespace pinpost::skin {

namespace {

// Being noreturn, this may stand as the last statement of a function that returns a value, as in
// Colour and Flag.
[[noreturn]] void Fail(std::string message) {
    throw Exception(std::move(message));
}

// Text from a skin file quoted in a message: cut short and stripped of anything unprintable, so
// a hostile file cannot fill or garble the box.
std::string Quote(std::string_view text) {
    std::string out = "\"";
    // substr clamps to the text's length, so short text is fine. Bytes above 0x7e become '?'
    // whether char is signed or not.
    for (char c : text.substr(0, 40))
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    if (text.size() > 40)
        out += "...";
    return out + "\"";
}

std::string Upper(std::string_view text) {
    std::string out(text);
    // toupper is undefined for negative values, which a signed char gives for bytes from 0x80 up;
    // hence the cast to unsigned char.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Returns a view into the caller's text. '\r' counts as blank so that lines ending in CRLF, split
// at '\n', lose their leftover.
std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Low byte first: 300 (0x012C) is written as 2C 01. Higher bits are dropped, so the caller must
// keep the value within 16 bits; PackSkin does by checking the name's length first.
void PutU16(std::string& out, std::size_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

void PutU32(std::string& out, std::size_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xff);
}

// Reads the container inside the zlib stream; every length is checked against what is left.
class ContainerReader {
public:
    explicit ContainerReader(std::string_view bytes) : m_bytes(bytes) {}

    // Each byte passes through unsigned char so that it is not sign-extended, and is widened
    // before the shift, since a top byte of 0x80 or more shifted by 24 would not fit an int.
    std::uint32_t U32() {
        const std::string_view b = Take(4);
        return static_cast<std::uint32_t>(static_cast<unsigned char>(b[0])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(b[1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(b[2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(b[3])) << 24;
    }
    std::uint16_t U16() {
        const std::string_view b = Take(2);
        return static_cast<std::uint16_t>(static_cast<unsigned char>(b[0]) |
                                          static_cast<unsigned char>(b[1]) << 8);
    }
    // The one place where bytes are consumed, so the check here covers U16 and U32 too. The
    // returned view points into the container, which must outlive it.
    std::string_view Take(std::size_t count) {
        if (count > m_bytes.size())
            Fail("The packed skin's list of files is damaged");
        const std::string_view out = m_bytes.substr(0, count);
        m_bytes.remove_prefix(count);
        return out;
    }
    bool AtEnd() const { return m_bytes.empty(); }

private:
    std::string_view m_bytes;
};

// Unpacks one complete zlib stream in chunks of 16 KiB. UnpackSkin checks the packed size first,
// so the length fits zlib's uInt counter.
std::string Inflate(std::string_view compressed) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        Fail("The packed skin cannot be unpacked: out of memory");
    std::string out;
    std::array<unsigned char, 16384> chunk{};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    // Each round offers an empty chunk; Z_OK means the stream goes on, and only Z_STREAM_END,
    // reached once zlib's checksum has matched, ends the loop normally.
    while (status != Z_STREAM_END) {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = chunk.size() - stream.avail_out;
        if (status != Z_OK && status != Z_STREAM_END) {
            // The stream has no owner that cleans up, so each failing path must call inflateEnd
            // before Fail throws.
            inflateEnd(&stream);
            if (status == Z_BUF_ERROR && stream.avail_in == 0)
                Fail("The packed skin file is truncated");
            Fail("The packed skin file is damaged");
        }
        // Tested before the append, so the output never passes the limit: a small file that
        // expands enormously is stopped at the first chunk that would cross it.
        if (out.size() + produced > kMaxUnpackedBytes) {
            inflateEnd(&stream);
            Fail("The packed skin is larger than a skin may be");
        }
        out.append(reinterpret_cast<const char*>(chunk.data()), produced);
        // Input can run out in the middle of a header, where inflate accepts the bytes with Z_OK
        // but yields no output. Without an end marker that is a truncated stream.
        if (status == Z_OK && produced == 0 && stream.avail_in == 0) {
            inflateEnd(&stream);
            Fail("The packed skin file is truncated");
        }
    }
    // At the end of the stream zlib leaves unread bytes counted in avail_in, which is how extra
    // data is noticed.
    const bool trailing = stream.avail_in != 0;
    inflateEnd(&stream);
    if (trailing)
        Fail("The packed skin file has data after its end");
    return out;
}

std::optional<Rgb> ParseColour(std::string_view value) {
    if (value.size() != 7 || value[0] != '#')
        return std::nullopt;
    unsigned int rgb = 0;
    const char* first = value.data() + 1;
    const char* last = value.data() + value.size();
    // from_chars takes neither a sign nor a "0x" prefix for an unsigned number, and the end must
    // be reached, so exactly six hex digits pass.
    const auto [end, error] = std::from_chars(first, last, rgb, 16);
    if (error != std::errc() || end != last)
        return std::nullopt;
    // The casts keep the low eight bits: "#1E90FF" gives r = 0x1E, g = 0x90 (from 0x1E90) and b =
    // 0xFF.
    return Rgb{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
               static_cast<std::uint8_t>(rgb)};
}

// Typed access to one section's values: an absent key gives an empty result, a malformed one
// throws with the option's name. It holds a reference, so the options must outlive it.
class SectionReader {
public:
    SectionReader(const SkinOptions& options, const char* section)
        : m_options(options), m_section(section) {}

    std::optional<Rgb> Colour(const char* key) const {
        const std::string* value = m_options.Find(m_section, key);
        if (!value)
            return std::nullopt;
        if (auto colour = ParseColour(*value))
            return colour;
        Fail(Where(key) + " is not a colour of the form #RRGGBB: " + Quote(*value));
    }

    // Returns 0 for an absent key, so 0 should lie outside low..high for the two to be told apart,
    // as with 6 to 48 for the font size. "12px" fails because parsing stops before the end.
    int Integer(const char* key, int low, int high) const {
        const std::string* value = m_options.Find(m_section, key);
        if (!value)
            return 0;
        int number = 0;
        const auto [end, error] =
            std::from_chars(value->data(), value->data() + value->size(), number);
        if (error != std::errc() || end != value->data() + value->size() || number < low ||
            number > high)
            Fail(Where(key) + " must be a whole number from " + std::to_string(low) + " to " +
                 std::to_string(high) + ": " + Quote(*value));
        return number;
    }

    std::optional<bool> Flag(const char* key) const {
        const std::string* value = m_options.Find(m_section, key);
        if (!value)
            return std::nullopt;
        const std::string upper = Upper(*value);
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
        // The limit counts bytes, not characters. Bytes from 0x80 up pass, so UTF-8 names work;
        // the cast stops them from looking like control characters.
        if (value->size() > 64 || std::any_of(value->begin(), value->end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
            }))
            Fail(Where(key) + " is not a usable name: " + Quote(*value));
        return *value;
    }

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
    // "none" is looked for first because Colour would reject it as malformed. color stays unset
    // then, and seeThrough tells this apart from an absent key.
    if (const std::string* colour = read.Raw("COLOR"); colour && Upper(*colour) == "NONE")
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
    if (!look.image.empty()) {
        if (!IsSafeFileName(look.image))
            Fail(read.Where("IMAGE") + " is not a usable file name: " + Quote(look.image));
        // The lookup is exact, including case, and the bytes are copied into images, so the
        // finished look does not depend on the files.
        const auto found = files.find(look.image);
        if (found == files.end())
            Fail("The skin image " + Quote(look.image) + " is missing");
        if (found->second.size() > kMaxImageBytes)
            Fail("The skin image " + Quote(look.image) + " is larger than a skin image may be");
        images.emplace(look.image, found->second);
    }
    return look;
}

} // namespace

// Walks the name segment by segment. "/a", "a//b" and "a/" all fail through an empty segment,
// while backslashes and colons fail the character test.
bool IsSafeFileName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes)
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        const std::string_view segment = name.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        for (char c : segment) {
            const bool ok =
                std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
            if (!ok)
                return false;
        }
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

bool HasPackedSignature(std::string_view bytes) {
    return bytes.starts_with(kPackedSignature);
}

// The map is ordered by name, so the same files always give the same container. Its size is
// checked after each file, which stops an oversized skin early.
std::string PackSkin(const SkinFiles& files) {
    if (files.size() > kMaxFiles)
        Fail("A skin may hold at most " + std::to_string(kMaxFiles) + " files");
    std::string container;
    PutU32(container, files.size());
    for (const auto& [name, data] : files) {
        if (!IsSafeFileName(name))
            Fail("The skin file name " + Quote(name) + " is not usable in a packed skin");
        PutU16(container, name.size());
        container += name;
        PutU32(container, data.size());
        container += data;
        if (container.size() > kMaxUnpackedBytes)
            Fail("The skin is larger than a skin may be");
    }
    // compressBound gives the worst case, so the buffer is made that large; compress2 then
    // replaces size with the bytes really written, and the second resize cuts the rest off.
    uLongf size = compressBound(static_cast<uLong>(container.size()));
    std::string packed(kPackedSignature);
    const std::size_t offset = packed.size();
    packed.resize(offset + size);
    if (compress2(reinterpret_cast<Bytef*>(packed.data() + offset), &size,
                  reinterpret_cast<const Bytef*>(container.data()),
                  static_cast<uLong>(container.size()), Z_BEST_COMPRESSION) != Z_OK)
        Fail("The skin could not be compressed");
    packed.resize(offset + size);
    if (packed.size() > kMaxPackedBytes)
        Fail("The packed skin is larger than a skin may be");
    return packed;
}

SkinFiles UnpackSkin(std::string_view packed) {
    if (!HasPackedSignature(packed))
        Fail(kNotPackedMessage);
    if (packed.size() > kMaxPackedBytes)
        Fail("The packed skin is larger than a skin may be");
    // The signature check above guarantees that substr starts within the data. The container must
    // stay alive while the reader and its views are used.
    const std::string container = Inflate(packed.substr(kPackedSignature.size()));
    ContainerReader read(container);
    const std::uint32_t count = read.U32();
    // The count comes from the file, so it is bounded before it drives the loop.
    if (count > kMaxFiles)
        Fail("The packed skin holds more files than a skin may");
    SkinFiles files;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string name(read.Take(read.U16()));
        if (!IsSafeFileName(name))
            Fail("The packed skin holds a file with an unusable name");
        const std::string_view data = read.Take(read.U32());
        // emplace copies the data out of the container and reports false when the name is already
        // there.
        if (!files.emplace(name, data).second)
            Fail("The packed skin holds the file " + Quote(name) + " twice");
    }
    if (!read.AtEnd())
        Fail("The packed skin's list of files is damaged");
    return files;
}

// The pointer leads into the map and holds only while the options live and the entry stays. Keys
// must be given in upper case.
const std::string* SkinOptions::Find(const std::string& section, const std::string& key) const {
    const auto s = sections.find(section);
    if (s == sections.end())
        return nullptr;
    const auto k = s->second.find(key);
    return k == s->second.end() ? nullptr : &k->second;
}

SkinOptions ParseSkinOptions(std::string_view text) {
    if (text.size() > kMaxOptionsBytes)
        Fail("The skin's Options.dat is larger than it may be");
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    SkinOptions options;
    std::map<std::string, std::string>* current = nullptr;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without '\n' takes all the remaining text, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::string where =
            "Line " + std::to_string(lineNumber) + " of the skin's Options.dat";
        if (line.size() > kMaxLineBytes)
            Fail(where + " is too long");
        line = Trim(line);
        // Only a leading '#' makes a comment, so "Color = #1E90FF" keeps its value.
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 3)
                Fail(where + " is not a section name: " + Quote(line));
            // A repeated section header reopens the existing section and adds to it. The pointer
            // stays valid as sections are added, because map nodes do not move.
            current = &options.sections[Upper(Trim(line.substr(1, line.size() - 2)))];
            continue;
        }
        // The first '=' splits the line, so a value may contain more of them. As the line is
        // trimmed, refusing '=' at the front also rules out empty keys.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0)
            Fail(where + " is not of the form Key = Value: " + Quote(line));
        if (!current)
            Fail(where + " sets a key before any [SECTION]");
        (*current)[Upper(Trim(line.substr(0, equals)))] =
            std::string(Trim(line.substr(equals + 1)));
    }
    return options;
}

std::vector<std::string> ReferencedImages(const SkinOptions& options) {
    std::vector<std::string> names;
    const std::string* image = options.Find("FORM", "IMAGE");
    if (image && IsSafeFileName(*image))
        names.push_back(*image);
    return names;
}

// Sections outside these six are ignored. FORM is read first, so its faults are reported before
// the others'.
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
    const auto options = files.find(kOptionsFileName);
    if (options == files.end())
        Fail("The packed skin holds no Options.dat");
    return ReadSkinLook(ParseSkinOptions(options->second), files);
}

} // namespace pinpost::skin
