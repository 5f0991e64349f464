#include "PreviousInstallRemover.h"

#include <cwctype>
#include <utility>
#include <vector>

#include "Constants.h"
#include "FileHelpers.h"
#include "Log.h"
#include "MxInstallThreadWorker.h"
#include "RegistryKey.h"
#include "ThreadUIControlHolder.h"
#include <shellapi.h>
#include <windows.h>

namespace {

// Splits an entry at its first "="; false when it has none.
bool SplitEntry(const std::wstring& entry, std::wstring& key, std::wstring& value) {
  std::wstring::size_type at = entry.find(L'=');
  if (at == std::wstring::npos)
    return false;
  key = entry.substr(0, at);
  value = entry.substr(at + 1);
  return true;
}

bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size())
    return false;
  for (std::wstring::size_type i = 0; i < a.size(); ++i) {
    if (std::towupper(a[i]) != std::towupper(b[i]))
      return false;
  }
  return true;
}

// Splits at every separator; adjacent or trailing separators give empty parts.
std::vector<std::wstring> SplitParts(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> parts;
  std::wstring::size_type from = 0;
  for (;;) {
    std::wstring::size_type at = text.find(separator, from);
    if (at == std::wstring::npos) {
      parts.push_back(text.substr(from));
      return parts;
    }
    parts.push_back(text.substr(from, at - from));
    from = at + 1;
  }
}

std::wstring ProductGuidWithoutBraces() {
  std::wstring guid = RegProductKey;
  std::wstring::size_type open = guid.find(L'{');
  std::wstring::size_type close = guid.find(L'}');
  return guid.substr(open + 1, close - open - 1);
}

}  // namespace

PreviousInstallRemover::PreviousInstallRemover(std::wstring dir, std::wstring record_)
    : installDir(std::move(dir)), recordPath(std::move(record_)) {}

int PreviousInstallRemover::RemovePreviousInstall() {
  if (!record.LoadIni(recordPath))
    return UninstallRecordNotLoaded;
  std::list<std::wstring> entries = record.GetSectionEntries(ProductGuidWithoutBraces());
  if (RunRecordedExecutes(entries) != 0)
    return UninstallRunProgramFailed;
  if (DeleteRecordedShortcuts(entries) != 0)
    return UninstallDeleteShortcutFailed;
  if (DeleteUninstallEntry() != 0)
    return UninstallDeleteRegistryFailed;
  if (DeleteInstallDirectory() != 0)
    return UninstallDeleteDirectoryFailed;
  DeleteFileEvenIfReadOnly(recordPath);
  return UninstallSuccess;
}

int PreviousInstallRemover::RunRecordedExecutes(const std::list<std::wstring>& entries) {
  WriteLog("start to run external execute.");
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    std::wstring key, value;
    if (!SplitEntry(*it, key, value) || !EqualsIgnoringCase(value, ActionExecute))
      continue;
    std::vector<std::wstring> parts = SplitParts(key, SeparatorSemicolon[0]);
    if (parts.size() != 2) {
      WriteLog("wrong param in run external execute .");
      continue;
    }
    std::wstring path = installDir + parts[0];
    for (wchar_t& c : path) {
      if (c == L'/')
        c = L'\\';
    }
    if (FileExists(path)) {
      ShellExecuteW(nullptr, L"open", path.c_str(), parts[1].c_str(), GetParentDir(path).c_str(),
                    SW_HIDE);
    }
  }
  WriteLog("run external execute complete.");
  return 0;
}

int PreviousInstallRemover::DeleteRecordedShortcuts(const std::list<std::wstring>& entries) {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    std::wstring key, value;
    if (SplitEntry(*it, key, value) && EqualsIgnoringCase(value, ActionLnk) && FileExists(key))
      DeleteFileEvenIfReadOnly(key);
  }
  return 0;
}

int PreviousInstallRemover::DeleteUninstallEntry() {
  RegistryKey key(HKEY_LOCAL_MACHINE, nullptr, L"", KEY_ALL_ACCESS, true);
  std::wstring path = std::wstring(RegUninstallKey) + RegProductKey;
  HKEY existing = key.OpenSubKey(path);
  if (existing != nullptr) {
    RegCloseKey(existing);
    key.DeleteKey(path);
  }
  key.Close();
  return 0;
}

int PreviousInstallRemover::DeleteInstallDirectory() {
  MxInstallDeleteDirsWorker worker(installDir);
  RunWorkerAndWait(worker);  // 8 for a directory that is gone already: no matter
  return 0;
}
