// reg: the registry of a machine root (WIN32_MACHINE_ROOT) from the command
// line, in the manner of Windows' reg.exe.
//
//   reg query  KEY [/v NAME | /ve] [/s]                        [/reg:32 | /reg:64]
//   reg add    KEY [/v NAME | /ve] [/t TYPE] [/s SEP] [/d DATA] [/f] [/reg:32 | /reg:64]
//   reg delete KEY [/v NAME | /ve | /va] [/f]                  [/reg:32 | /reg:64]
//
// KEY is HKLM\..., HKEY_LOCAL_MACHINE\..., HKCU\... or HKEY_CURRENT_USER\....
// Like reg.exe on 64-bit Windows it works in the 64-bit view unless /reg:32
// is given. Exit code 0 on success, 1 on failure.
#include <windows.h>

#include <cstdio>
#include <cwctype>
#include <iostream>
#include <string>
#include <vector>

#include "host_text.h"
#include "reg_data.h"

namespace {

const char kNotFound[] = "ERROR: The system was unable to find the specified registry key or value.";

void Print(const std::wstring& text) { std::fputs((win32::HostUtf8(text) + "\n").c_str(), stdout); }

int Fail(const std::string& message) {
  std::fflush(stdout);
  std::fputs((message + "\n").c_str(), stderr);
  return 1;
}

int Syntax(const std::wstring& command) {
  std::wstring upper;
  for (wchar_t c : command) upper += static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  return Fail("ERROR: Invalid syntax.\nType \"REG " + win32::HostUtf8(upper) + " /?\" for usage.");
}

int ErrorFor(LONG rc) {
  if (rc == ERROR_ACCESS_DENIED) return Fail("ERROR: Access is denied.");
  if (rc == ERROR_FILE_NOT_FOUND) return Fail(kNotFound);
  return Fail("ERROR: The registry operation failed with error " + std::to_string(rc) + ".");
}

bool SameText(const std::wstring& a, const wchar_t* b) {
  const std::wstring other(b);
  if (a.size() != other.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(other[i]))) return false;
  }
  return true;
}

// Reads a Yes/No answer from standard input; no input counts as No.
bool Confirm(const std::wstring& question) {
  std::fputs(win32::HostUtf8(question + L" (Yes/No)? ").c_str(), stdout);
  std::fflush(stdout);
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

struct KeyName {
  HKEY root = nullptr;
  std::wstring rootName;  // full name, as reg prints it
  std::wstring path;      // below the root, no leading or trailing "\"
  std::wstring Shown() const { return path.empty() ? rootName : rootName + L"\\" + path; }
};

bool ParseKey(const std::wstring& text, KeyName* key) {
  size_t slash = text.find(L'\\');
  std::wstring root = text.substr(0, slash);
  key->path = slash == std::wstring::npos ? L"" : text.substr(slash + 1);
  while (!key->path.empty() && key->path.back() == L'\\') key->path.pop_back();
  if (SameText(root, L"HKLM") || SameText(root, L"HKEY_LOCAL_MACHINE")) {
    key->root = HKEY_LOCAL_MACHINE;
    key->rootName = L"HKEY_LOCAL_MACHINE";
  } else if (SameText(root, L"HKCU") || SameText(root, L"HKEY_CURRENT_USER")) {
    key->root = HKEY_CURRENT_USER;
    key->rootName = L"HKEY_CURRENT_USER";
  } else {
    return false;
  }
  return true;
}

struct Options {
  bool hasValue = false;  // /v or /ve
  std::wstring value;
  bool allValues = false;  // /va
  bool recurse = false;    // /s (query)
  bool force = false;      // /f
  bool hasType = false;
  DWORD type = REG_SZ;
  bool hasData = false;
  std::wstring data;
  std::wstring separator;  // /s (add)
  REGSAM view = KEY_WOW64_64KEY;
};

bool ParseOptions(const std::wstring& command, const std::vector<std::wstring>& args, Options* options) {
  const bool isAdd = SameText(command, L"add");
  for (size_t i = 0; i < args.size(); ++i) {
    std::wstring a = args[i];
    if (a.size() < 2 || (a[0] != L'/' && a[0] != L'-')) return false;
    a[0] = L'/';
    auto next = [&](std::wstring* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    if (SameText(a, L"/v")) {
      if (options->hasValue || !next(&options->value)) return false;
      options->hasValue = true;
    } else if (SameText(a, L"/ve")) {
      if (options->hasValue) return false;
      options->hasValue = true;
      options->value.clear();
    } else if (SameText(a, L"/va")) {
      options->allValues = true;
    } else if (SameText(a, L"/f")) {
      options->force = true;
    } else if (SameText(a, L"/t")) {
      std::wstring type;
      if (!next(&type) || !regtool::TypeFromName(type, &options->type)) return false;
      options->hasType = true;
    } else if (SameText(a, L"/d")) {
      if (!next(&options->data)) return false;
      options->hasData = true;
    } else if (SameText(a, L"/s")) {
      if (isAdd) {
        if (!next(&options->separator) || options->separator.empty()) return false;
      } else {
        options->recurse = true;
      }
    } else if (SameText(a, L"/reg:32")) {
      options->view = KEY_WOW64_32KEY;
    } else if (SameText(a, L"/reg:64")) {
      options->view = KEY_WOW64_64KEY;
    } else {
      return false;
    }
  }
  return true;
}

// Reads one value into type and data.
LONG ReadValue(HKEY key, const std::wstring& name, DWORD* type, std::vector<BYTE>* data) {
  DWORD size = 0;
  LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, type, nullptr, &size);
  if (rc != ERROR_SUCCESS) return rc;
  data->resize(size);
  rc = RegQueryValueExW(key, name.c_str(), nullptr, type, data->data(), &size);
  data->resize(size);
  return rc;
}

void PrintValue(const std::wstring& name, DWORD type, const std::vector<BYTE>& data) {
  Print(L"    " + (name.empty() ? std::wstring(L"(Default)") : name) + L"    " + regtool::TypeName(type) + L"    " +
        regtool::FormatData(type, data));
}

std::vector<std::wstring> SubkeyNames(HKEY key) {
  std::vector<std::wstring> names;
  DWORD longest = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr) != ERROR_SUCCESS) {
    return names;
  }
  std::vector<wchar_t> buffer(longest + 1);
  for (DWORD i = 0;; ++i) {
    DWORD length = static_cast<DWORD>(buffer.size());
    if (RegEnumKeyExW(key, i, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(buffer.data(), length);
  }
  return names;
}

std::vector<std::wstring> ValueNames(HKEY key) {
  std::vector<std::wstring> names;
  DWORD longest = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr,
                       nullptr) != ERROR_SUCCESS) {
    return names;
  }
  std::vector<wchar_t> buffer(longest + 1);
  for (DWORD i = 0;; ++i) {
    DWORD length = static_cast<DWORD>(buffer.size());
    if (RegEnumValueW(key, i, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(buffer.data(), length);
  }
  return names;
}

// Prints a key's values, then its sub-keys (each with its own block when
// recursing).
void PrintKey(HKEY key, const std::wstring& shown, bool recurse) {
  Print(shown);
  for (const auto& valueName : ValueNames(key)) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (ReadValue(key, valueName, &type, &data) == ERROR_SUCCESS) PrintValue(valueName, type, data);
  }
  Print(L"");
  for (const auto& sub : SubkeyNames(key)) {
    const std::wstring subShown = shown + L"\\" + sub;
    if (!recurse) {
      Print(subShown);
      continue;
    }
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, sub.c_str(), 0, KEY_READ, &child) == ERROR_SUCCESS) {
      PrintKey(child, subShown, true);
      RegCloseKey(child);
    }
  }
}

int Query(const KeyName& name, const Options& options) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(name.root, name.path.c_str(), 0, KEY_READ | options.view, &key);
  if (rc != ERROR_SUCCESS) return ErrorFor(rc);
  int result = 0;
  if (options.hasValue) {
    DWORD type = 0;
    std::vector<BYTE> data;
    rc = ReadValue(key, options.value, &type, &data);
    if (rc == ERROR_SUCCESS) {
      Print(L"");
      Print(name.Shown());
      PrintValue(options.value, type, data);
      Print(L"");
    } else {
      result = ErrorFor(rc);
    }
  } else {
    Print(L"");
    PrintKey(key, name.Shown(), options.recurse);
  }
  RegCloseKey(key);
  return result;
}

int Add(const KeyName& name, const Options& options) {
  if (name.path.empty()) return Fail("ERROR: Invalid key name.\nType \"REG ADD /?\" for usage.");
  std::vector<BYTE> data;
  if (options.hasValue || options.hasData) {
    if (!regtool::ParseData(options.type, options.data, options.separator, &data)) {
      return Fail("ERROR: Invalid syntax.\nType \"REG ADD /?\" for usage.");
    }
  }
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(name.root, name.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS | options.view, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return ErrorFor(rc);
  if (options.hasValue || options.hasData) {
    DWORD size = 0;
    const bool exists = RegQueryValueExW(key, options.value.c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
    if (exists && !options.force &&
        !Confirm(L"Value " + (options.value.empty() ? std::wstring(L"(Default)") : options.value) +
                 L" exists, overwrite")) {
      RegCloseKey(key);
      return Fail("The operation was canceled by the user.");
    }
    rc = RegSetValueExW(key, options.value.c_str(), 0, options.type, data.data(), static_cast<DWORD>(data.size()));
  }
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return ErrorFor(rc);
  Print(L"The operation completed successfully.");
  return 0;
}

// Deletes a key and everything below it.
LONG DeleteTree(HKEY parent, const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ | view, &key);
  if (rc != ERROR_SUCCESS) return rc;
  for (const auto& sub : SubkeyNames(key)) {
    rc = DeleteTree(key, sub, view);
    if (rc != ERROR_SUCCESS) break;
  }
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return rc;
  return RegDeleteKeyExW(parent, path.c_str(), view, 0);
}

int Delete(const KeyName& name, const Options& options) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(name.root, name.path.c_str(), 0, KEY_ALL_ACCESS | options.view, &key);
  if (rc != ERROR_SUCCESS) return ErrorFor(rc);
  if (options.hasValue || options.allValues) {
    std::vector<std::wstring> names;
    if (options.allValues) {
      names = ValueNames(key);
    } else {
      names.push_back(options.value);
    }
    const std::wstring question = options.allValues
                                      ? L"Delete all values under the registry key " + name.Shown()
                                      : L"Delete the registry value " +
                                            (options.value.empty() ? std::wstring(L"(Default)") : options.value);
    if (!options.force && !Confirm(question)) {
      RegCloseKey(key);
      return Fail("The operation was canceled by the user.");
    }
    for (const auto& value : names) {
      rc = RegDeleteValueW(key, value.c_str());
      if (rc != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
  } else {
    RegCloseKey(key);
    if (name.path.empty()) return Fail("ERROR: Invalid key name.\nType \"REG DELETE /?\" for usage.");
    if (!options.force && !Confirm(L"Permanently delete the registry key " + name.Shown())) {
      return Fail("The operation was canceled by the user.");
    }
    rc = DeleteTree(name.root, name.path, options.view);
  }
  if (rc != ERROR_SUCCESS) return ErrorFor(rc);
  Print(L"The operation completed successfully.");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(win32::WideFromHostUtf8(argv[i]));
  if (args.size() < 2) {
    std::fputs("Usage: reg query|add|delete KEY [options]\n", stderr);
    return 1;
  }
  const std::wstring command = args[0];
  if (!SameText(command, L"query") && !SameText(command, L"add") && !SameText(command, L"delete")) {
    return Fail("ERROR: Invalid syntax.");
  }
  KeyName name;
  if (!ParseKey(args[1], &name)) return Fail("ERROR: Invalid key name.");
  Options options;
  if (!ParseOptions(command, std::vector<std::wstring>(args.begin() + 2, args.end()), &options)) {
    return Syntax(command);
  }
  if (SameText(command, L"query")) return Query(name, options);
  if (SameText(command, L"add")) return Add(name, options);
  return Delete(name, options);
}
