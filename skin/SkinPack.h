#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

// The packed skin file: a signature, then one zlib stream holding the skin's files. Pure
// functions over bytes, free of Qt, so that the packing tool and the fuzz target use the very
// code the window does. Every failure is a pinpost::Exception whose message a user can read; no
// input makes these functions allocate beyond the limits below.
namespace pinpost::skin {

// Limits a skin must keep. They are far above what a real skin needs and low enough that a
// hostile file costs little memory.
inline constexpr std::size_t kMaxPackedBytes = 8u << 20;    // the .asz file on disk
inline constexpr std::size_t kMaxUnpackedBytes = 16u << 20; // all files of a skin together
inline constexpr std::size_t kMaxFiles = 64;
inline constexpr std::size_t kMaxNameBytes = 128;

// The first bytes of every packed skin.
inline constexpr std::string_view kPackedSignature = "PinpostSkinPack 1\n";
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

} // namespace pinpost::skin
