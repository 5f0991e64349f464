#include "IniDataFile.h"

#include <cstdio>
#include <locale>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <boost/property_tree/ini_parser.hpp>

#include "StringConvert.h"
#include "FileHelpers.h"
#include "Log.h"
#include <windows.h>

namespace {

typedef boost::property_tree::ptree::path_type TreePath;
const char PathSeparator = '|';

// The user's default locale; the classic one when the environment names a
// locale this system does not know.
std::locale UserDefaultLocale() {
  try {
    return std::locale("");
  } catch (const std::runtime_error&) {
    return std::locale::classic();
  }
}

// Keys before the first section header belong to no section. They are left
// out: a later SetValue into a section of the same name would give that node
// a value and children at once, which the INI writer refuses for good.
void DropTopLevelKeys(boost::property_tree::ptree& loaded) {
  // The reader drops empty sections, so a childless node is such a key.
  for (auto it = loaded.begin(); it != loaded.end();) {
    if (it->second.empty())
      it = loaded.erase(it);
    else
      ++it;
  }
}

// A C runtime stream that closes itself.
struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
typedef std::unique_ptr<FILE, FileCloser> FilePtr;

// The whole text of a file; throws when it cannot be read.
std::string ReadFileText(const std::wstring& path) {
  FilePtr file(_wfopen(path.c_str(), L"r"));
  if (!file) throw std::runtime_error("cannot open");
  std::string text;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, got);
  if (ferror(file.get())) throw std::runtime_error("cannot read");
  return text;
}

// Replaces a file's content with text; throws when it cannot be written.
void WriteFileText(const std::wstring& path, const std::string& text) {
  FilePtr file(_wfopen(path.c_str(), L"w"));
  if (!file) throw std::runtime_error("cannot open");
  const bool written = fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  if (fclose(file.release()) != 0 || !written) throw std::runtime_error("cannot write");
}

}  // namespace

bool IniDataFile::LoadIni(const std::wstring& path) {
  if (!FileExists(path))
    return false;
  std::string ansiPath = WideToAnsi(path);
  try {
    boost::property_tree::ptree loaded;
    std::istringstream stream(ReadFileText(path));
    stream.imbue(UserDefaultLocale());
    boost::property_tree::ini_parser::read_ini(stream, loaded);
    DropTopLevelKeys(loaded);
    tree.swap(loaded);
  } catch (...) {
    WriteLog("failed to read ini files: %s \xa1\xa3", ansiPath.c_str());
    return false;
  }
  return true;
}

bool IniDataFile::SaveIni(const std::wstring& path) {
  std::wstring dir = GetParentDir(path);
  if (!DirectoryExists(dir))
    CreateDirectories(dir);
  std::string ansiPath = WideToAnsi(path);
  try {
    std::ostringstream stream;
    stream.imbue(UserDefaultLocale());
    boost::property_tree::ini_parser::write_ini(stream, tree);
    WriteFileText(path, stream.str());
  } catch (...) {
    WriteLog("failed to save ini files: %s", ansiPath.c_str());
    return false;
  }
  return true;
}

void IniDataFile::SetValue(const std::wstring& key, const std::wstring& value) {
  std::string path = WideToUtf8(section + L"|" + key);
  tree.put(TreePath(path, PathSeparator), WideToUtf8(value));
}

std::list<std::wstring> IniDataFile::GetSectionEntries(const std::wstring& sectionName) const {
  std::list<std::wstring> entries;
  std::string name = WideToUtf8(sectionName);
  boost::optional<const boost::property_tree::ptree&> child =
      tree.get_child_optional(TreePath(name, PathSeparator));
  if (!child)
    return entries;
  for (const auto& item : *child) {
    entries.push_back(Utf8ToWide(item.first + "=" + item.second.data()));
  }
  return entries;
}
