#include "ui_resource.h"

#include "host_text.h"
#include "path_map.h"
#include "ui_manager.h"

#include <zip.h>

#include <fstream>
#include <memory>
#include <sstream>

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

}  // namespace

std::string SkinArchiveHostPath() {
  CDuiString zip = CPaintManagerUI::GetResourceZip();
  if (zip.IsEmpty()) return std::string();
  return win32::HostPath(JoinWindowsPath(CPaintManagerUI::GetResourcePath().str(), zip.str()));
}

SkinReadResult ReadSkinFile(const CDuiString& name, std::string& bytes) {
  bytes.clear();
  if (CPaintManagerUI::GetResourceZip().IsEmpty()) {
    std::string path = win32::HostPath(JoinWindowsPath(CPaintManagerUI::GetResourcePath().str(), name.str()));
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) return SkinReadResult::kNoFile;
    std::ostringstream content;
    content << in.rdbuf();
    bytes = content.str();
    return SkinReadResult::kOk;
  }
  std::string archive_path = SkinArchiveHostPath();
  int error = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(
      archive_path.empty() ? nullptr : zip_open(archive_path.c_str(), ZIP_RDONLY, &error));
  if (!archive) return SkinReadResult::kNoArchive;
  zip_int64_t index = zip_name_locate(archive.get(), ArchiveEntryName(name).c_str(), ZIP_FL_NOCASE);
  if (index < 0) return SkinReadResult::kNoFile;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
    return SkinReadResult::kNoFile;
  }
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
  if (!file) return SkinReadResult::kNoFile;
  char buffer[16384];
  for (;;) {
    zip_int64_t got = zip_fread(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      bytes.clear();
      return SkinReadResult::kNoFile;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return SkinReadResult::kOk;
}

}  // namespace DuiLib
