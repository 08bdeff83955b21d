/*
 * Packs a skin's files into one byte string and unpacks them again. The packed form is a signature
 * followed by a zlib stream; inside that, a container holds the file count and then, for each
 * file, the name's length, the name, the data's length and the data. PackSkin builds the container
 * and compresses it, while UnpackSkin checks the signature, inflates under a size limit and walks
 * the container with a ContainerReader. Both directions apply the same limits and name rules, so
 * the two must be changed together.
 */
#include "SkinPack.h"

#include "SkinFailure.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <zlib.h>

namespace pinpost::skin {

namespace {

// Lowest byte first: 300 is 0x012C and is written as 2C 01. Bits above the sixteenth are dropped,
// so the caller must keep the value below 65536.
void PutU16(std::string& out, std::size_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

// Shifting fixes the byte order whatever the machine's own is; ContainerReader::U32 is the
// counterpart.
void PutU32(std::string& out, std::size_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xff);
}

// Reads the container inside the zlib stream; every length is checked against what is left.
class ContainerReader {
public:
    explicit ContainerReader(std::string_view bytes) : m_bytes(bytes) {}

    std::uint32_t U32() {
        const std::string_view b = Take(4);
        // Each byte is made unsigned before it is widened, or one from 0x80 up could spread its
        // sign over the others; widening before the shift keeps the top byte out of an int's sign
        // bit.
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
    // All reading goes through here, so a length that claims more than is left fails in one place.
    // The view returned points into the container, which must outlive it.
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

// Inflates in steps of up to 16384 bytes until zlib reports the end of the stream. Each way out,
// by failure or success, calls inflateEnd first, because Fail throws and nothing else would free
// zlib's state.
std::string Inflate(std::string_view compressed) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        Fail("The packed skin cannot be unpacked: out of memory");
    std::string out;
    std::array<unsigned char, 16384> chunk{};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    // zlib counts its input in a uInt; UnpackSkin bounds the packed size before it calls this.
    stream.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = chunk.size() - stream.avail_out;
        if (status != Z_OK && status != Z_STREAM_END) {
            inflateEnd(&stream);
            // Z_BUF_ERROR says that zlib could make no progress; with the input used up, this
            // means that the stream stops short of its end. Other statuses count as damage.
            if (status == Z_BUF_ERROR && stream.avail_in == 0)
                Fail("The packed skin file is truncated");
            Fail("The packed skin file is damaged");
        }
        // Checked after every step and before the append, so a small file that expands enormously
        // is stopped without `out` ever passing the limit.
        if (out.size() + produced > kMaxUnpackedBytes) {
            inflateEnd(&stream);
            Fail("The packed skin is larger than a skin may be");
        }
        out.append(reinterpret_cast<const char*>(chunk.data()), produced);
        if (status == Z_OK && produced == 0 && stream.avail_in == 0) {
            inflateEnd(&stream);
            Fail("The packed skin file is truncated");
        }
    }
    // Input left once the stream has ended belongs to no file, so it is refused instead of
    // ignored.
    const bool trailing = stream.avail_in != 0;
    inflateEnd(&stream);
    if (trailing)
        Fail("The packed skin file has data after its end");
    return out;
}

} // namespace

// Accepts relative paths with '/' between the segments. "img/bg.png" is checked as "img", then as
// "bg.png". A leading, trailing or doubled slash yields an empty segment and is refused, as are
// "." and "..", so a name cannot climb out of its folder; backslash and colon are not among the
// permitted characters.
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
            // isalnum is undefined for negative values other than EOF, hence the cast.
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

// The container takes 4 bytes for the count, and 6 bytes besides name and data for each file: a
// single "a.png" of 10 bytes makes 4 + 2 + 5 + 4 + 10 = 25.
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
        // The same bound that Inflate enforces, so a skin that could not be unpacked again is
        // refused here.
        if (container.size() > kMaxUnpackedBytes)
            Fail("The skin is larger than a skin may be");
    }
    // `size` goes into compress2 as the room available, the worst case for this input, and comes
    // out as the bytes really written; the second resize cuts off the rest.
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
    // Comes before any inflating, so the work done for an oversized file stays small.
    if (packed.size() > kMaxPackedBytes)
        Fail("The packed skin is larger than a skin may be");
    const std::string container = Inflate(packed.substr(kPackedSignature.size()));
    ContainerReader read(container);
    const std::uint32_t count = read.U32();
    // Refuses an absurd count at once, before the loop starts on it.
    if (count > kMaxFiles)
        Fail("The packed skin holds more files than a skin may");
    SkinFiles files;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string name(read.Take(read.U16()));
        if (!IsSafeFileName(name))
            Fail("The packed skin holds a file with an unusable name");
        const std::string_view data = read.Take(read.U32());
        // emplace leaves an existing entry alone, so without this test a second file of the same
        // name would vanish unnoticed.
        if (!files.emplace(name, data).second)
            Fail("The packed skin holds the file " + Quote(name) + " twice");
    }
    // Bytes behind the last file mean that the count and the contents disagree.
    if (!read.AtEnd())
        Fail("The packed skin's list of files is damaged");
    return files;
}

} // namespace pinpost::skin
