// The shell-link object behind CLSID_ShellLink: a .lnk file read and written
// through IShellLinkW and IPersistFile.
#include "shell_link.h"

#include <atomic>
#include <cstring>
#include <string>

#include "shell_link_file.h"
#include "task_memory.h"
#include "win32_error.h"
#include "windows.h"

namespace {

HRESULT CopyOut(const std::wstring& value, LPWSTR out, int size) {
  if (!out || size <= 0) return E_INVALIDARG;
  const size_t n = value.size() < static_cast<size_t>(size) ? value.size() : static_cast<size_t>(size) - 1;
  value.copy(out, n);
  out[n] = L'\0';
  return S_OK;
}

// What GetPath tells of the target: found by a search, or only its name.
void FillFindData(const std::wstring& target, WIN32_FIND_DATAW* findData) {
  std::memset(findData, 0, sizeof *findData);
  HANDLE search = target.empty() ? INVALID_HANDLE_VALUE : FindFirstFileW(target.c_str(), findData);
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    return;
  }
  std::memset(findData, 0, sizeof *findData);
  const size_t slash = target.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? target : target.substr(slash + 1);
  name.copy(findData->cFileName, name.size() < MAX_PATH ? name.size() : MAX_PATH - 1);
}

// The shell-link object: one reference count for both interfaces.
class ShellLink final : public IShellLinkW, public IPersistFile {
 public:
  // IUnknown (reached through either base).
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IShellLinkW) {
      *object = static_cast<IShellLinkW*>(this);
    } else if (iid == IID_IPersistFile || iid == IID_IPersist) {
      *object = static_cast<IPersistFile*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IShellLinkW
  HRESULT GetPath(LPWSTR file, int size, WIN32_FIND_DATAW* findData, DWORD) override {
    if (findData) FillFindData(link_.target, findData);
    const HRESULT hr = CopyOut(link_.target, file, size);
    return SUCCEEDED(hr) && link_.target.empty() ? S_FALSE : hr;
  }
  HRESULT GetDescription(LPWSTR name, int size) override { return CopyOut(link_.description, name, size); }
  HRESULT SetDescription(LPCWSTR name) override { return Set(&link_.description, name); }
  HRESULT GetWorkingDirectory(LPWSTR dir, int size) override { return CopyOut(link_.workingDirectory, dir, size); }
  HRESULT SetWorkingDirectory(LPCWSTR dir) override { return Set(&link_.workingDirectory, dir); }
  HRESULT GetArguments(LPWSTR args, int size) override { return CopyOut(link_.arguments, args, size); }
  HRESULT SetArguments(LPCWSTR args) override { return Set(&link_.arguments, args); }
  HRESULT GetHotkey(WORD* hotkey) override {
    if (!hotkey) return E_POINTER;
    *hotkey = static_cast<WORD>(link_.hotkey);
    return S_OK;
  }
  HRESULT SetHotkey(WORD hotkey) override {
    link_.hotkey = hotkey;
    dirty_ = true;
    return S_OK;
  }
  HRESULT GetShowCmd(int* showCmd) override {
    if (!showCmd) return E_POINTER;
    *showCmd = link_.showCmd;
    return S_OK;
  }
  HRESULT SetShowCmd(int showCmd) override {
    link_.showCmd = showCmd;
    dirty_ = true;
    return S_OK;
  }
  HRESULT GetIconLocation(LPWSTR iconPath, int size, int* icon) override {
    if (!icon) return E_POINTER;
    *icon = link_.iconIndex;
    return CopyOut(link_.iconLocation, iconPath, size);
  }
  HRESULT SetIconLocation(LPCWSTR iconPath, int icon) override {
    link_.iconIndex = icon;
    return Set(&link_.iconLocation, iconPath);
  }
  HRESULT SetRelativePath(LPCWSTR, DWORD) override { return S_OK; }
  HRESULT Resolve(HWND, DWORD) override { return S_OK; }
  HRESULT SetPath(LPCWSTR file) override {
    if (!file) return E_INVALIDARG;
    return Set(&link_.target, file);
  }

  // IPersistFile
  HRESULT GetClassID(CLSID* classId) override {
    if (!classId) return E_POINTER;
    *classId = CLSID_ShellLink;
    return S_OK;
  }
  HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  HRESULT Load(LPCOLESTR fileName, DWORD) override {
    if (!fileName) return E_INVALIDARG;
    win32::ShellLinkData data;
    unsigned error = 0;
    if (!win32::ReadShellLink(fileName, &data, &error)) {
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return STG_E_FILENOTFOUND;
      return error == ERROR_INVALID_DATA ? E_FAIL : HRESULT_FROM_WIN32(error);
    }
    link_ = data;
    file_ = fileName;
    dirty_ = false;
    return S_OK;
  }
  HRESULT Save(LPCOLESTR fileName, BOOL remember) override {
    const std::wstring target = fileName ? std::wstring(fileName) : file_;
    if (target.empty()) return E_INVALIDARG;
    unsigned error = 0;
    if (!win32::WriteShellLink(target, link_, &error)) return HRESULT_FROM_WIN32(error);
    if (!fileName || remember) {
      file_ = target;
      dirty_ = false;
    }
    return S_OK;
  }
  HRESULT SaveCompleted(LPCOLESTR) override { return S_OK; }
  HRESULT GetCurFile(LPOLESTR* fileName) override {
    if (!fileName) return E_POINTER;
    *fileName = nullptr;
    if (file_.empty()) return S_FALSE;
    auto* copy = static_cast<LPOLESTR>(win32::TaskMemAlloc((file_.size() + 1) * sizeof(OLECHAR)));
    if (!copy) return E_OUTOFMEMORY;
    file_.copy(copy, file_.size());
    copy[file_.size()] = L'\0';
    *fileName = copy;
    return S_OK;
  }

 private:
  ~ShellLink() = default;  // only Release deletes

  HRESULT Set(std::wstring* field, LPCWSTR value) {
    *field = value ? value : L"";
    dirty_ = true;
    return S_OK;
  }

  std::atomic<ULONG> refs_{1};
  win32::ShellLinkData link_;
  std::wstring file_;
  bool dirty_ = false;
};

}  // namespace

namespace win32 {

HRESULT CreateShellLink(REFIID iid, LPVOID* object) {
  IShellLinkW* link = new ShellLink;  // owned by its reference count
  const HRESULT hr = link->QueryInterface(iid, object);
  link->Release();  // the caller's reference, if any, keeps it alive
  return hr;
}

}  // namespace win32
