#include "win32_process.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host_text.h"
#include "kernel_object.h"
#include "machine_processes.h"
#include "process_object.h"
#include "win32_error.h"

namespace {

class ProcessSnapshot : public win32::KernelObject {
 public:
  std::vector<PROCESSENTRY32W> entries;
  size_t next = 0;
};

std::string ReadSmallFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::string();
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The executable's file name: from the exe link, else from argv[0]. Empty for
// kernel threads, which run no executable.
std::string ExecutableName(const std::string& procDir) {
  char target[4096];
  ssize_t n = ::readlink((procDir + "/exe").c_str(), target, sizeof target - 1);
  if (n > 0) {
    std::string path(target, static_cast<size_t>(n));
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
      path.resize(path.size() - deleted.size());
    }
    return BaseName(path);
  }
  std::string cmdline = ReadSmallFile(procDir + "/cmdline");
  return BaseName(std::string(cmdline.c_str()));  // argv[0]
}

// Fields of /proc/<pid>/stat after the command name: state, parent, threads.
bool ReadStat(const std::string& procDir, char* state, DWORD* parent, DWORD* threads) {
  std::string stat = ReadSmallFile(procDir + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  *state = stat[close + 2];
  // Fields from the state on (field 3); the thread count is field 20.
  std::vector<std::string> fields;
  size_t i = close + 2;
  while (i < stat.size() && fields.size() < 18) {
    size_t j = stat.find(' ', i);
    if (j == std::string::npos) j = stat.size();
    fields.push_back(stat.substr(i, j - i));
    i = j + 1;
  }
  if (fields.size() < 18) return false;
  *parent = static_cast<DWORD>(std::strtoul(fields[1].c_str(), nullptr, 10));
  *threads = static_cast<DWORD>(std::strtoul(fields[17].c_str(), nullptr, 10));
  return true;
}

std::vector<PROCESSENTRY32W> ListProcesses() {
  // Processes of another machine root are another machine's: not listed.
  std::vector<PROCESSENTRY32W> list;
  for (const win32::MachineProcess& process : win32::MachineProcesses()) {
    char state = 0;
    DWORD parent = 0, threads = 0;
    if (!ReadStat(process.procDir, &state, &parent, &threads)) continue;
    if (state == 'Z' || state == 'X') continue;  // ended, waiting to be reaped
    const std::string name = ExecutableName(process.procDir);
    if (name.empty()) continue;

    PROCESSENTRY32W e;
    std::memset(&e, 0, sizeof e);
    e.dwSize = sizeof e;
    e.th32ProcessID = static_cast<DWORD>(process.pid);
    e.cntThreads = threads;
    e.th32ParentProcessID = parent;
    e.pcPriClassBase = 8;  // normal priority
    const std::wstring wide = win32::WideFromHostUtf8(name);
    std::wcsncpy(e.szExeFile, wide.c_str(), MAX_PATH - 1);
    list.push_back(e);
  }
  return list;
}

BOOL NextEntry(HANDLE snapshot, LPPROCESSENTRY32W entry, bool first) {
  auto snap = win32::LookupHandleAs<ProcessSnapshot>(snapshot);
  if (!snap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!entry || entry->dwSize != sizeof(PROCESSENTRY32W)) {
    SetLastError(ERROR_BAD_LENGTH);
    return FALSE;
  }
  if (first) snap->next = 0;
  if (snap->next >= snap->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *entry = snap->entries[snap->next++];
  return TRUE;
}

DWORD ParentOf(pid_t pid) {
  char state = 0;
  DWORD parent = 0, threads = 0;
  if (!ReadStat("/proc/" + std::to_string(pid), &state, &parent, &threads)) return 0;
  return parent;
}

}  // namespace

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  if (!(flags & TH32CS_SNAPPROCESS)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  auto snapshot = std::make_shared<ProcessSnapshot>();
  snapshot->entries = ListProcesses();
  return win32::RegisterHandle(snapshot);
}

BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) { return NextEntry(snapshot, entry, true); }

BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) { return NextEntry(snapshot, entry, false); }

HANDLE OpenProcess(DWORD desiredAccess, BOOL, DWORD processId) {
  const pid_t pid = static_cast<pid_t>(processId);
  if (pid <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0 && (errno == ESRCH || errno == EINVAL)) {
    SetLastError(ERROR_INVALID_PARAMETER);  // no such process (or a thread id)
    return nullptr;
  }
  if (pidfd < 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if ((desiredAccess & PROCESS_TERMINATE) && ::kill(pid, 0) != 0 && errno == EPERM) {
    if (pidfd >= 0) ::close(pidfd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const bool child = ParentOf(pid) == static_cast<DWORD>(::getpid());
  return win32::RegisterHandle(std::make_shared<win32::ProcessObject>(pid, pidfd, child, desiredAccess));
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  auto object = win32::LookupHandleAs<win32::ProcessObject>(process);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!(object->Access() & PROCESS_TERMINATE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (object->Kill(exitCode) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  auto object = win32::LookupHandleAs<win32::ProcessObject>(process);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *exitCode = object->ExitCode();
  return TRUE;
}

DWORD GetProcessId(HANDLE process) {
  auto object = win32::LookupHandleAs<win32::ProcessObject>(process);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(object->Pid());
}
