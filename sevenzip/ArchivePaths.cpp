#include "ArchivePaths.h"

#include <vector>

namespace SevenZip {
namespace intl {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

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
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = start;
    while (end < p.size() && !IsSeparator(p[end])) ++end;
    const std::wstring part = p.substr(start, end - start);
    if (part == L"..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != L".") {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

bool TrimItemPath(std::wstring* relativePath) {
  const std::wstring& p = *relativePath;
  std::wstring trimmed;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = start;
    while (end < p.size() && !IsSeparator(p[end])) ++end;
    const std::wstring part = p.substr(start, end - start);
    if (part.empty() || part == L"." || part == L"..") {
      trimmed += part;
    } else {
      const size_t keep = part.find_last_not_of(L". ");
      if (keep == std::wstring::npos) return false;
      trimmed += part.substr(0, keep + 1);
    }
    if (end < p.size()) trimmed += p[end];
    start = end + 1;
  }
  *relativePath = trimmed;
  return true;
}

std::wstring ResolveItemPath(const std::wstring& relativePath) {
  const std::wstring& p = relativePath;
  std::vector<std::wstring> names;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = start;
    while (end < p.size() && !IsSeparator(p[end])) ++end;
    const std::wstring part = p.substr(start, end - start);
    if (part == L"..") {
      if (!names.empty()) names.pop_back();
    } else if (!part.empty() && part != L".") {
      names.push_back(part);
    }
    start = end + 1;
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
