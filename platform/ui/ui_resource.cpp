#include "ui_resource.h"

#include "host_text.h"
#include "path_map.h"
#include "ui_manager.h"
#include "ui_trace.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

namespace DuiLib {

namespace {

std::wstring JoinWindowsPath(std::wstring dir, const std::wstring& name) {
  if (!dir.empty() && dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
  return dir + name;
}

std::string ArchiveEntryName(const CDuiString& name) {
  std::string entry = win32::HostUtf8(name.str());
  for (auto& ch : entry) {
    if (ch == '\\') ch = '/';
  }
  while (!entry.empty() && entry[0] == '/') entry.erase(0, 1);
  return entry;
}

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string TooLargeText(std::uint64_t size) {
  return std::to_string(size) + " bytes, at most " + std::to_string(kMaxSkinFileBytes);
}

void SetWhy(std::string* why, const std::string& text) {
  if (why != nullptr) *why = text;
}

// A file of the resource folder, read up to the bound.
SkinReadResult ReadFolderFile(const CDuiString& name, std::string& bytes, std::string* why) {
  std::string path = win32::HostPath(JoinWindowsPath(CPaintManagerUI::GetResourcePath().str(), name.str()));
  std::ifstream in(path, std::ios::binary);
  if (path.empty() || !in) return SkinReadResult::kNoFile;
  char buffer[16384];
  while (in) {
    in.read(buffer, sizeof buffer);
    bytes.append(buffer, static_cast<size_t>(in.gcount()));
    if (bytes.size() > kMaxSkinFileBytes) {
      bytes.clear();
      SetWhy(why, "more than " + std::to_string(kMaxSkinFileBytes) + " bytes");
      return SkinReadResult::kTooLarge;
    }
  }
  if (in.bad()) {
    bytes.clear();
    SetWhy(why, std::strerror(errno));
    return SkinReadResult::kBadFile;
  }
  return SkinReadResult::kOk;
}

}  // namespace

std::string SkinArchiveHostPath() {
  CDuiString zip = CPaintManagerUI::GetResourceZip();
  if (zip.IsEmpty()) return std::string();
  return win32::HostPath(JoinWindowsPath(CPaintManagerUI::GetResourcePath().str(), zip.str()));
}

SkinReadResult ReadSkinFile(const CDuiString& name, std::string& bytes, std::string* why) {
  bytes.clear();
  if (CPaintManagerUI::GetResourceZip().IsEmpty()) return ReadFolderFile(name, bytes, why);
  std::string archive_path = SkinArchiveHostPath();
  int error = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(
      archive_path.empty() ? nullptr : zip_open(archive_path.c_str(), ZIP_RDONLY, &error));
  if (!archive) {
    if (archive_path.empty() || error == ZIP_ER_NOENT) return SkinReadResult::kNoArchive;
    SetWhy(why, ZipErrorText(error));
    return SkinReadResult::kBadArchive;
  }
  zip_int64_t index = zip_name_locate(archive.get(), ArchiveEntryName(name).c_str(), ZIP_FL_NOCASE);
  if (index < 0) return SkinReadResult::kNoFile;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
    SetWhy(why, zip_strerror(archive.get()));
    return SkinReadResult::kBadFile;
  }
  // The stated size first; the reading below stops at the bound too, in
  // case the statement lies.
  if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > kMaxSkinFileBytes) {
    SetWhy(why, TooLargeText(stat.size));
    return SkinReadResult::kTooLarge;
  }
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
  if (!file) {
    SetWhy(why, zip_strerror(archive.get()));
    return SkinReadResult::kBadFile;
  }
  if ((stat.valid & ZIP_STAT_SIZE) != 0) bytes.reserve(static_cast<size_t>(stat.size));
  char buffer[16384];
  for (;;) {
    zip_int64_t got = zip_fread(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      bytes.clear();
      SetWhy(why, zip_file_strerror(file.get()));
      return SkinReadResult::kBadFile;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
    if (bytes.size() > kMaxSkinFileBytes) {
      bytes.clear();
      bytes.shrink_to_fit();
      SetWhy(why, "more than " + std::to_string(kMaxSkinFileBytes) + " bytes, although it states " +
                      std::to_string(stat.size));
      return SkinReadResult::kTooLarge;
    }
  }
  return SkinReadResult::kOk;
}

void TraceSkinReadFailure(SkinReadResult result, const char* kind, const CDuiString& name, const std::string& why) {
  std::string file = win32::HostUtf8(name.str());
  switch (result) {
    case SkinReadResult::kOk:
      break;
    case SkinReadResult::kNoArchive:
      DebugTrace("skin archive %s is missing: %s %s not loaded", SkinArchiveHostPath().c_str(), kind, file.c_str());
      break;
    case SkinReadResult::kBadArchive:
      DebugTrace("skin archive %s is not a readable zip archive (%s): %s %s not loaded", SkinArchiveHostPath().c_str(),
                 why.c_str(), kind, file.c_str());
      break;
    case SkinReadResult::kNoFile:
      DebugTrace("skin %s %s is missing", kind, file.c_str());
      break;
    case SkinReadResult::kBadFile:
      DebugTrace("skin %s %s cannot be read (%s): not loaded", kind, file.c_str(), why.c_str());
      break;
    case SkinReadResult::kTooLarge:
      DebugTrace("skin %s %s is too large (%s): not loaded", kind, file.c_str(), why.c_str());
      break;
  }
}

bool PngImageSize(const std::string& bytes, std::uint32_t* width, std::uint32_t* height) {
  // Signature, then the IHDR chunk: length 13, type, width, height (big-endian).
  static const char kStart[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR";
  if (bytes.size() < 24 || memcmp(bytes.data(), kStart, 16) != 0) return false;
  auto word = [&](size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  };
  *width = word(16);
  *height = word(20);
  return true;
}

bool SkinImageSizeAllowed(std::uint32_t width, std::uint32_t height) {
  return width <= kMaxSkinImageSide && height <= kMaxSkinImageSide &&
         std::uint64_t{width} * height <= kMaxSkinImagePixels;
}

}  // namespace DuiLib
