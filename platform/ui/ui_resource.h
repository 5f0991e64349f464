// Files of the skin: layouts and images, read from the skin archive
// (SetResourceZip) in the resource directory, or from that directory itself
// when no archive is named.
#pragma once

#include "ui_string.h"

#include <cstdint>
#include <string>

namespace DuiLib {

// What a skin may sensibly hold. The skins built here have no member above
// 4 KB and no image above 740 x 130; a member past kMaxSkinFileBytes or an
// image past kMaxSkinImagePixels (or wider or taller than
// kMaxSkinImageSide) is damage, refused before it is read or decoded.
constexpr std::uint64_t kMaxSkinFileBytes = 8u << 20;              // 8 MiB
constexpr std::uint64_t kMaxSkinImagePixels = 4096ull * 4096ull;  // 64 MiB decoded
constexpr std::uint32_t kMaxSkinImageSide = 16384;

enum class SkinReadResult {
  kOk,
  kNoArchive,   // the archive is not there
  kBadArchive,  // the archive is there but is no readable zip archive
  kNoFile,      // the archive (or folder) has no such file
  kBadFile,     // the file is there but cannot be read whole
  kTooLarge,    // the file is larger than kMaxSkinFileBytes
};

// Reads one file of the skin by its name inside the archive ("x.xml",
// "img\\y.png"; case-insensitive inside an archive). On failure `why`
// (when given) gets the reason in a few words.
SkinReadResult ReadSkinFile(const CDuiString& name, std::string& bytes, std::string* why = nullptr);

// One debug line for a failed ReadSkinFile of the skin's `kind` ("layout",
// "image") `name`: which file and why.
void TraceSkinReadFailure(SkinReadResult result, const char* kind, const CDuiString& name, const std::string& why);

// The width and height a PNG's header states; false when the bytes do not
// start as a PNG image does.
bool PngImageSize(const std::string& bytes, std::uint32_t* width, std::uint32_t* height);
// True when an image of that size may be decoded.
bool SkinImageSizeAllowed(std::uint32_t width, std::uint32_t height);

// The skin archive's host path ("" when none is named).
std::string SkinArchiveHostPath();

}  // namespace DuiLib
