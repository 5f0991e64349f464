#include "ArchivePaths.h"

#include <vector>

namespace SevenZip {
namespace intl {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// One name of an item path and the separator that follows it (none after
// the last).
struct ItemName {
  std::wstring text;
  wchar_t separator;
};

// The names between separators, empty ones included.
std::vector<ItemName> SplitItemPath(const std::wstring& p) {
  std::vector<ItemName> names;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = start;
    while (end < p.size() && !IsSeparator(p[end])) ++end;
    names.push_back(ItemName{p.substr(start, end - start), end < p.size() ? p[end] : L'\0'});
    start = end + 1;
  }
  return names;
}

}  // namespace

std::wstring CombinePath(const std::wstring& directory, const std::wstring& name) {
  if (directory.empty()) return name;
  if (IsSeparator(directory.back())) return directory + name;
  return directory + L"\\" + name;
}

std::wstring GetDirectoryPart(const std::wstring& path) {
  const size_t last = path.find_last_of(L"\\/");
  if (last == std::wstring::npos) return std::wstring();
  return path.substr(0, last + 1);
}

bool IsPathInsideDestination(const std::wstring& relativePath) {
  const std::wstring& p = relativePath;
  if (!p.empty() && IsSeparator(p[0])) return false;
  if (p.size() >= 2 && p[1] == L':') return false;

  long depth = 0;
  for (const ItemName& name : SplitItemPath(p)) {
    if (name.text == L"..") {
      if (--depth < 0) return false;
    } else if (!name.text.empty() && name.text != L".") {
      ++depth;
    }
  }
  return true;
}

bool TrimItemPath(std::wstring* relativePath) {
  std::wstring trimmed;
  for (const ItemName& name : SplitItemPath(*relativePath)) {
    const std::wstring& part = name.text;
    if (part.empty() || part == L"." || part == L"..") {
      trimmed += part;
    } else {
      const size_t keep = part.find_last_not_of(L". ");
      if (keep == std::wstring::npos) return false;
      trimmed += part.substr(0, keep + 1);
    }
    if (name.separator) trimmed += name.separator;
  }
  *relativePath = trimmed;
  return true;
}

std::wstring ResolveItemPath(const std::wstring& relativePath) {
  std::vector<std::wstring> names;
  for (const ItemName& name : SplitItemPath(relativePath)) {
    if (name.text == L"..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.text.empty() && name.text != L".") {
      names.push_back(name.text);
    }
  }
  std::wstring resolved;
  for (const std::wstring& name : names) {
    if (!resolved.empty()) resolved += L'\\';
    resolved += name;
  }
  return resolved;
}

}  // namespace intl
}  // namespace SevenZip
