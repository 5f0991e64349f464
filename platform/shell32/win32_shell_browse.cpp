#include "win32_shell_browse.h"

#include <atomic>
#include <cstring>

#include "machine.h"
#include "task_memory.h"
#include "win32_com.h"
#include "win32_files.h"

namespace {

std::atomic<win32::FolderBrowser> g_browser{nullptr};

// An item list of one item holding the path and its terminator, followed by
// the empty item that ends every list.
PIDLIST_ABSOLUTE MakeItemList(const std::wstring& path) {
  const size_t pathBytes = (path.size() + 1) * sizeof(wchar_t);
  const size_t itemBytes = sizeof(USHORT) + pathBytes;
  if (itemBytes > 0xFFFF) return nullptr;
  auto* bytes = static_cast<BYTE*>(win32::TaskMemAlloc(itemBytes + sizeof(USHORT)));
  if (bytes == nullptr) return nullptr;
  const USHORT cb = static_cast<USHORT>(itemBytes);
  std::memcpy(bytes, &cb, sizeof cb);
  std::memcpy(bytes + sizeof(USHORT), path.c_str(), pathBytes);
  const USHORT end = 0;
  std::memcpy(bytes + itemBytes, &end, sizeof end);
  return reinterpret_cast<PIDLIST_ABSOLUTE>(bytes);
}

std::wstring LastComponent(const std::wstring& path) {
  std::wstring trimmed = path;
  while (trimmed.size() > 3 && (trimmed.back() == L'\\' || trimmed.back() == L'/')) trimmed.pop_back();
  const size_t slash = trimmed.find_last_of(L"\\/");
  return slash == std::wstring::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace

namespace win32 {

void SetFolderBrowser(FolderBrowser browser) { g_browser.store(browser); }

}  // namespace win32

PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info) {
  if (info == nullptr) return nullptr;
  std::wstring chosen;
  if (win32::FolderBrowser browser = g_browser.load()) {
    if (!browser(info->hwndOwner, info->lpszTitle ? info->lpszTitle : L"", &chosen)) return nullptr;
  } else {
    chosen = win32::CurrentMachineSettings().browseFolder;
  }
  if (chosen.empty()) return nullptr;
  if (info->pszDisplayName != nullptr) {
    const std::wstring name = LastComponent(chosen).substr(0, MAX_PATH - 1);
    std::wcscpy(info->pszDisplayName, name.c_str());
  }
  return MakeItemList(chosen);
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR path) {
  if (pidl == nullptr || path == nullptr) return FALSE;
  USHORT cb = 0;
  std::memcpy(&cb, pidl, sizeof cb);
  if (cb <= sizeof(USHORT)) {
    path[0] = L'\0';
    return FALSE;
  }
  const size_t chars = (cb - sizeof(USHORT)) / sizeof(wchar_t);  // terminator included
  std::wstring text(chars, L'\0');
  std::memcpy(&text[0], reinterpret_cast<const BYTE*>(pidl) + sizeof(USHORT), chars * sizeof(wchar_t));
  text.resize(std::wcslen(text.c_str()));
  if (text.size() >= MAX_PATH) {
    path[0] = L'\0';
    return FALSE;
  }
  std::wcscpy(path, text.c_str());
  return TRUE;
}
