#include "win32_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "host_text.h"
#include "path_map.h"
#include "win32_error.h"
#include "win32_registry.h"

namespace {

// ---------------------------------------------------------------------------
// Built-in system modules.

struct BuiltinExport {
  const char* name;
  FARPROC proc;
};

struct BuiltinModule {
  const wchar_t* name;  // lower case, with extension
  std::vector<BuiltinExport> exports;
};

template <class F>
FARPROC Proc(F* function) {
  return reinterpret_cast<FARPROC>(function);
}

const std::vector<BuiltinModule>& BuiltinModules() {
  static const std::vector<BuiltinModule> modules = {
      {L"kernel32.dll",
       {
           {"FreeLibrary", Proc(&FreeLibrary)},
           {"GetLastError", Proc(&GetLastError)},
           {"GetModuleHandleW", Proc(&GetModuleHandleW)},
           {"GetProcAddress", Proc(&GetProcAddress)},
           {"LoadLibraryExW", Proc(&LoadLibraryExW)},
           {"LoadLibraryW", Proc(&LoadLibraryW)},
           {"SetLastError", Proc(&SetLastError)},
       }},
      {L"advapi32.dll",
       {
           {"RegCloseKey", Proc(&RegCloseKey)},
           {"RegCreateKeyExW", Proc(&RegCreateKeyExW)},
           {"RegDeleteKeyExW", Proc(&RegDeleteKeyExW)},
           {"RegDeleteKeyW", Proc(&RegDeleteKeyW)},
           {"RegDeleteValueW", Proc(&RegDeleteValueW)},
           {"RegEnumKeyExW", Proc(&RegEnumKeyExW)},
           {"RegEnumValueW", Proc(&RegEnumValueW)},
           {"RegFlushKey", Proc(&RegFlushKey)},
           {"RegOpenKeyExW", Proc(&RegOpenKeyExW)},
           {"RegQueryInfoKeyW", Proc(&RegQueryInfoKeyW)},
           {"RegQueryValueExW", Proc(&RegQueryValueExW)},
           {"RegSetValueExW", Proc(&RegSetValueExW)},
       }},
  };
  return modules;
}

const BuiltinModule* BuiltinByHandle(HMODULE module) {
  for (const auto& builtin : BuiltinModules()) {
    if (reinterpret_cast<HMODULE>(const_cast<BuiltinModule*>(&builtin)) == module) return &builtin;
  }
  return nullptr;
}

HMODULE BuiltinByName(const std::wstring& lowerName) {
  for (const auto& builtin : BuiltinModules()) {
    if (lowerName == builtin.name) return reinterpret_cast<HMODULE>(const_cast<BuiltinModule*>(&builtin));
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Names.

std::wstring AsciiLower(std::wstring text) {
  for (auto& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return text;
}

bool HasDirectoryPart(const std::wstring& name) {
  return name.find_first_of(L"\\/:") != std::wstring::npos;
}

std::wstring FileNamePart(const std::wstring& name) {
  size_t slash = name.find_last_of(L"\\/:");
  return slash == std::wstring::npos ? name : name.substr(slash + 1);
}

// Windows rules: a name without an extension gets ".dll"; a trailing dot
// means "no extension" and is dropped.
std::wstring WithDefaultExtension(std::wstring name) {
  std::wstring file = FileNamePart(name);
  if (!file.empty() && file.back() == L'.') {
    name.pop_back();
  } else if (file.find(L'.') == std::wstring::npos) {
    name += L".dll";
  }
  return name;
}

std::string BaseNameOfHost(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---------------------------------------------------------------------------
// Host files.

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string CanonicalPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

const std::string& ProgramPath() {
  static const std::string path = [] {
    char buffer[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
  }();
  return path;
}

std::string ProgramDirectory() {
  const std::string& path = ProgramPath();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool HasElfMagic(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  unsigned char magic[4] = {0, 0, 0, 0};
  size_t got = std::fread(magic, 1, sizeof magic, file);
  std::fclose(file);
  return got == 4 && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// The host file a module name stands for, or an empty string.
std::string LocateModule(const std::wstring& name) {
  if (HasDirectoryPart(name)) {
    std::string host;
    if (!win32::MapToHostPath(name, &host)) return std::string();
    return IsRegularFile(host) ? host : std::string();
  }
  const std::string file = win32::HostUtf8(name);
  std::vector<std::string> directories;
  directories.push_back(ProgramDirectory());
  directories.push_back(win32::HostPath(L"C:\\Windows\\System32"));
  for (const auto& dir : directories) {
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + file;
    if (IsRegularFile(candidate)) return candidate;
  }
  return std::string();
}

// ---------------------------------------------------------------------------
// Modules loaded by this process.

struct LoadedModule {
  void* dl;
  std::string hostPath;     // canonical
  std::wstring lowerBase;   // file name, lower case
  int references;
};

struct ModuleTable {
  std::mutex lock;
  std::vector<LoadedModule> modules;
};

ModuleTable& Modules() {
  static ModuleTable table;
  return table;
}

void* ProgramHandle() {
  static void* handle = ::dlopen(nullptr, RTLD_NOW);
  return handle;
}

LoadedModule* FindByHandle(ModuleTable& table, HMODULE module) {
  for (auto& loaded : table.modules) {
    if (reinterpret_cast<HMODULE>(loaded.dl) == module) return &loaded;
  }
  return nullptr;
}

LoadedModule* FindByPath(ModuleTable& table, const std::string& hostPath) {
  for (auto& loaded : table.modules) {
    if (loaded.hostPath == hostPath) return &loaded;
  }
  return nullptr;
}

LoadedModule* FindByBase(ModuleTable& table, const std::wstring& lowerBase) {
  for (auto& loaded : table.modules) {
    if (loaded.lowerBase == lowerBase) return &loaded;
  }
  return nullptr;
}

// The error number for a file that dlopen refused.
DWORD LoadFailure(const std::string& hostPath, const char* message) {
  if (!HasElfMagic(hostPath)) return ERROR_BAD_EXE_FORMAT;
  // A library whose own dependencies are missing counts as a missing module,
  // as on Windows; anything else (wrong class, an executable) is a bad image.
  std::string text = message ? message : "";
  if (text.find("cannot open shared object file") != std::string::npos) return ERROR_MOD_NOT_FOUND;
  return ERROR_BAD_EXE_FORMAT;
}

HMODULE Fail(DWORD code) {
  SetLastError(code);
  return nullptr;
}

}  // namespace

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags) {
  const DWORD known = LOAD_WITH_ALTERED_SEARCH_PATH | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
                      LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32 |
                      LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
  if (fileName == nullptr || file != nullptr || (flags & ~known) != 0) return Fail(ERROR_INVALID_PARAMETER);
  if (*fileName == L'\0') return Fail(ERROR_MOD_NOT_FOUND);

  const std::wstring name = WithDefaultExtension(fileName);
  const bool bare = !HasDirectoryPart(name);
  const std::wstring lowerBase = AsciiLower(FileNamePart(name));
  if (bare) {
    if (HMODULE builtin = BuiltinByName(lowerBase)) return builtin;
  }

  ModuleTable& table = Modules();
  std::lock_guard<std::mutex> hold(table.lock);

  // A bare name that is already loaded is taken without a new search.
  LoadedModule* loaded = bare ? FindByBase(table, lowerBase) : nullptr;
  std::string hostPath;
  if (loaded) {
    hostPath = loaded->hostPath;
  } else {
    hostPath = LocateModule(name);
    if (hostPath.empty()) return Fail(ERROR_MOD_NOT_FOUND);
    hostPath = CanonicalPath(hostPath);
    loaded = FindByPath(table, hostPath);
  }

  if (!loaded && !HasElfMagic(hostPath)) return Fail(ERROR_BAD_EXE_FORMAT);
  void* dl = ::dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (dl == nullptr) return Fail(LoadFailure(hostPath, ::dlerror()));

  if (loaded) {
    ++loaded->references;
  } else {
    table.modules.push_back(LoadedModule{dl, hostPath, AsciiLower(win32::WideFromHostUtf8(BaseNameOfHost(hostPath))), 1});
    if (bare) table.modules.back().lowerBase = lowerBase;
  }
  return reinterpret_cast<HMODULE>(dl);
}

HMODULE LoadLibraryW(LPCWSTR fileName) { return LoadLibraryExW(fileName, nullptr, 0); }

BOOL FreeLibrary(HMODULE module) {
  if (module == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (BuiltinByHandle(module) || module == reinterpret_cast<HMODULE>(ProgramHandle())) return TRUE;
  ModuleTable& table = Modules();
  std::lock_guard<std::mutex> hold(table.lock);
  LoadedModule* loaded = FindByHandle(table, module);
  if (loaded == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  void* dl = loaded->dl;
  if (--loaded->references == 0) table.modules.erase(table.modules.begin() + (loaded - table.modules.data()));
  ::dlclose(dl);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (procName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (reinterpret_cast<uintptr_t>(procName) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);  // ordinals are not supported
    return nullptr;
  }
  if (const BuiltinModule* builtin = BuiltinByHandle(module)) {
    for (const auto& entry : builtin->exports) {
      if (std::strcmp(entry.name, procName) == 0) return entry.proc;
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }

  void* dl = nullptr;
  if (module == nullptr || module == reinterpret_cast<HMODULE>(ProgramHandle())) {
    dl = ProgramHandle();
  } else {
    ModuleTable& table = Modules();
    std::lock_guard<std::mutex> hold(table.lock);
    if (LoadedModule* loaded = FindByHandle(table, module)) dl = loaded->dl;
  }
  if (dl == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ::dlerror();
  void* symbol = ::dlsym(dl, procName);
  if (symbol == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  if (moduleName == nullptr) return reinterpret_cast<HMODULE>(ProgramHandle());
  if (*moduleName == L'\0') return Fail(ERROR_MOD_NOT_FOUND);

  const std::wstring name = WithDefaultExtension(moduleName);
  const bool bare = !HasDirectoryPart(name);
  const std::wstring lowerBase = AsciiLower(FileNamePart(name));
  if (bare) {
    if (HMODULE builtin = BuiltinByName(lowerBase)) return builtin;
    if (lowerBase == AsciiLower(win32::WideFromHostUtf8(BaseNameOfHost(ProgramPath())))) {
      return reinterpret_cast<HMODULE>(ProgramHandle());
    }
  }

  ModuleTable& table = Modules();
  std::lock_guard<std::mutex> hold(table.lock);
  LoadedModule* loaded = nullptr;
  if (bare) {
    loaded = FindByBase(table, lowerBase);
  } else {
    std::string host;
    if (win32::MapToHostPath(name, &host)) {
      host = CanonicalPath(host);
      if (host == CanonicalPath(ProgramPath())) return reinterpret_cast<HMODULE>(ProgramHandle());
      loaded = FindByPath(table, host);
    }
  }
  if (loaded == nullptr) return Fail(ERROR_MOD_NOT_FOUND);
  return reinterpret_cast<HMODULE>(loaded->dl);
}
