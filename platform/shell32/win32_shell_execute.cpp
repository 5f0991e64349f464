// Starting programs for ShellExecuteW / ShellExecuteExW with posix_spawn.
#include "win32_shell_execute.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "batch_host.h"
#include "host_text.h"
#include "machine.h"
#include "path_map.h"
#include "process_object.h"
#include "shell_browser.h"
#include "win32_error.h"
#include "win32_files.h"

extern char** environ;

namespace {

bool IsAbsoluteWindowsPath(const std::wstring& path) {
  if (path.size() >= 2 && path[1] == L':')
    return true;
  return !path.empty() && (path[0] == L'\\' || path[0] == L'/');
}

std::wstring JoinWindowsPath(const std::wstring& dir, const std::wstring& name) {
  if (dir.empty())
    return name;
  wchar_t last = dir[dir.size() - 1];
  return (last == L'\\' || last == L'/') ? dir + name : dir + L"\\" + name;
}

bool HostIsDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool HostIsFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// Splits a command line into arguments the way Windows programs do: blanks
// separate, double quotes group, 2n backslashes before a quote give n
// backslashes and a quote that groups, 2n+1 give n backslashes and a literal
// quote; "" inside a quoted part gives a literal quote.
std::vector<std::wstring> SplitCommandLine(const std::wstring& line) {
  std::vector<std::wstring> args;
  size_t i = 0;
  const size_t n = line.size();
  for (;;) {
    while (i < n && (line[i] == L' ' || line[i] == L'\t'))
      ++i;
    if (i >= n)
      break;
    std::wstring arg;
    bool quoted = false;
    while (i < n) {
      wchar_t c = line[i];
      if (c == L'\\') {
        size_t slashes = 0;
        while (i < n && line[i] == L'\\') {
          ++slashes;
          ++i;
        }
        if (i < n && line[i] == L'"') {
          arg.append(slashes / 2, L'\\');
          if (slashes % 2 == 1) {
            arg += L'"';
            ++i;
          }
        } else {
          arg.append(slashes, L'\\');
        }
        continue;
      }
      if (c == L'"') {
        if (quoted && i + 1 < n && line[i + 1] == L'"') {
          arg += L'"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      if (!quoted && (c == L' ' || c == L'\t'))
        break;
      arg += c;
      ++i;
    }
    args.push_back(arg);
  }
  return args;
}

struct StartRequest {
  std::wstring verb;
  std::wstring file;
  std::wstring parameters;
  std::wstring directory;
  int show = SW_SHOWNORMAL;
};

// The child's environment: ours, with the show command it was started with
// in WIN32_SHOW_COMMAND (what a Windows program reads from its start-up
// information), and WIN32_CONSOLE=1 for the command interpreter, which gets
// a console of its own as on Windows (one that nobody sees).
std::vector<std::string> ChildEnvironment(int show, bool console) {
  static const char kName[] = "WIN32_SHOW_COMMAND=";
  static const char kConsole[] = "WIN32_CONSOLE=";
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, kName, sizeof kName - 1) != 0 && std::strncmp(*entry, kConsole, sizeof kConsole - 1) != 0)
      env.emplace_back(*entry);
  }
  env.push_back(kName + std::to_string(show));
  if (console)
    env.push_back(std::string(kConsole) + "1");
  return env;
}

// Finds the program's host path: a relative name is looked for in the
// working directory given, the current directory and the system directory.
// Also gives the Windows path it was found under (absolute). Returns 0 or the
// ShellExecute error.
int ResolveProgram(const StartRequest& request, std::string* hostPath, std::wstring* windowsPath) {
  std::vector<std::wstring> candidates;
  if (IsAbsoluteWindowsPath(request.file)) {
    candidates.push_back(request.file);
  } else {
    if (!request.directory.empty())
      candidates.push_back(JoinWindowsPath(request.directory, request.file));
    candidates.push_back(request.file);
    candidates.push_back(JoinWindowsPath(L"C:\\Windows\\System32", request.file));
  }
  bool parentMissing = false;
  for (const std::wstring& candidate : candidates) {
    std::string host;
    if (!win32::MapToHostPath(candidate, &host))
      continue;
    if (HostIsFile(host)) {
      *hostPath = host;
      *windowsPath = candidate;
      if (!IsAbsoluteWindowsPath(candidate)) {
        std::vector<wchar_t> current(4096);
        DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
        if (length > 0 && length < current.size())
          *windowsPath = JoinWindowsPath(std::wstring(current.data(), length), candidate);
      }
      return 0;
    }
    if (HostIsDirectory(host))
      return SE_ERR_NOASSOC;  // no program to run for a folder here
    std::string::size_type slash = host.rfind('/');
    if (slash != std::string::npos && slash > 0 && !HostIsDirectory(host.substr(0, slash)))
      parentMissing = true;
  }
  return (parentMissing && IsAbsoluteWindowsPath(request.file)) ? SE_ERR_PNF : SE_ERR_FNF;
}

DWORD Win32ErrorOfShellResult(int result) {
  switch (result) {
    case SE_ERR_FNF:
      return ERROR_FILE_NOT_FOUND;
    case SE_ERR_PNF:
      return ERROR_PATH_NOT_FOUND;
    case SE_ERR_OOM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_NOASSOC:
      return ERROR_NO_ASSOCIATION;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

// What to start on the host.
struct SpawnPlan {
  std::string program;            // host path, or a name looked up in PATH
  bool searchPath = false;
  std::vector<std::string> args;  // argv[0] first
  std::string workDir;            // empty: ours
  std::string errorLog;           // standard error appended here; empty: the null device
  int show = SW_SHOWNORMAL;
  bool console = false;           // the command interpreter, with a console of its own
};

// Starts a planned program; 0 with its pid, or the ShellExecute error.
int Spawn(const SpawnPlan& plan, pid_t* pid) {
  std::vector<std::string> args = plan.args;
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(&arg[0]);
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A started program has no console: its streams go nowhere (or its errors
  // to their log), and it holds none of our descriptors.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (plan.errorLog.empty())
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 2, plan.errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!plan.workDir.empty())
    posix_spawn_file_actions_addchdir_np(&actions, plan.workDir.c_str());
  std::vector<std::string> env = ChildEnvironment(plan.show, plan.console);
  std::vector<char*> envp;
  for (std::string& entry : env)
    envp.push_back(&entry[0]);
  envp.push_back(nullptr);
  int rc = plan.searchPath ? posix_spawnp(pid, plan.program.c_str(), &actions, nullptr, argv.data(), envp.data())
                           : posix_spawn(pid, plan.program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc == ENOMEM)
    return SE_ERR_OOM;
  if (rc == ENOENT)
    return SE_ERR_FNF;
  if (rc != 0)
    return SE_ERR_ACCESSDENIED;
  return 0;
}

// An http or https address goes to the machine's browser: recorded, and
// handed to the host's xdg-open when the machine says so. No process handle
// comes back (*pid stays 0).
int OpenWebAddress(const StartRequest& request, pid_t* pid) {
  if (!request.verb.empty() && request.verb != L"open")
    return SE_ERR_NOASSOC;
  bool opened = win32::RecordBrowserAddress(request.file);
  if (win32::HostBrowserWanted()) {
    SpawnPlan plan;
    plan.program = "xdg-open";
    plan.searchPath = true;
    plan.args = {plan.program, win32::HostUtf8(request.file)};
    plan.show = request.show;
    pid_t browser = 0;
    if (Spawn(plan, &browser) == 0) {
      win32::ReapWhenEnded(browser);
      opened = true;
    }
  }
  *pid = 0;
  return opened ? 0 : SE_ERR_ACCESSDENIED;
}

// Windows runs a program file whatever its mode bits, which it has none
// of: a program (a .exe or .com file) unpacked without an execute bit (a
// package made on Windows carries no mode) gets one wherever it may be
// read. Files of another kind or name are no programs.
bool Runnable(const std::wstring& windowsPath, const std::string& program) {
  if (::access(program.c_str(), X_OK) == 0)
    return true;
  const size_t dot = windowsPath.rfind(L'.');
  std::wstring extension = dot == std::wstring::npos ? L"" : windowsPath.substr(dot);
  for (wchar_t& c : extension) {
    if (c >= L'A' && c <= L'Z')
      c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  if (extension != L".exe" && extension != L".com")
    return false;
  struct stat st;
  if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  const int fd = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  char magic[4] = {};
  const bool elf = ::pread(fd, magic, sizeof magic, 0) == static_cast<ssize_t>(sizeof magic) &&
                   std::memcmp(magic, "\x7f" "ELF", sizeof magic) == 0;
  ::close(fd);
  if (!elf)
    return false;
  const mode_t mode = st.st_mode & 07777;
  return ::chmod(program.c_str(), mode | ((mode & 0444) >> 2)) == 0 && ::access(program.c_str(), X_OK) == 0;
}

// Starts the program (or opens the address); 0 with its pid (0 when no
// process was started), or the ShellExecute error.
int StartProgram(const StartRequest& request, pid_t* pid) {
  if (!request.verb.empty() && request.verb != L"open" && request.verb != L"runas")
    return SE_ERR_NOASSOC;
  if (request.file.empty())
    return SE_ERR_FNF;
  if (win32::IsWebAddress(request.file))
    return OpenWebAddress(request, pid);
  std::string program;
  std::wstring windowsPath;
  int resolved = ResolveProgram(request, &program, &windowsPath);
  if (resolved != 0)
    return resolved;

  SpawnPlan plan;
  plan.show = request.show;
  if (win32::IsBatchFileName(windowsPath)) {
    // A batch file runs in the machine's command interpreter; the
    // parameters reach it as one text, to be split the way cmd splits.
    plan.program = win32::BatchInterpreterHostPath();
    if (plan.program.empty())
      return SE_ERR_NOASSOC;
    plan.args = {plan.program, "/c", win32::HostUtf8(windowsPath)};
    if (!request.parameters.empty())
      plan.args.push_back(win32::HostUtf8(request.parameters));
    plan.errorLog = win32::MachinePath("batch.log");
    plan.console = true;
  } else {
    if (!Runnable(windowsPath, program))
      return SE_ERR_NOASSOC;  // not a program: nothing to open it with
    plan.program = program;
    plan.args.push_back(program);
    for (const std::wstring& arg : SplitCommandLine(request.parameters))
      plan.args.push_back(win32::HostUtf8(arg));
  }
  if (!request.directory.empty()) {
    if (!win32::MapToHostPath(request.directory, &plan.workDir) || !HostIsDirectory(plan.workDir))
      return SE_ERR_PNF;
  }
  return Spawn(plan, pid);
}

StartRequest MakeRequest(LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int show) {
  StartRequest request;
  request.show = show;
  request.verb = verb ? verb : L"";
  request.file = file ? file : L"";
  request.parameters = parameters ? parameters : L"";
  request.directory = directory ? directory : L"";
  return request;
}

const int StartedResult = 42;  // any value above 32 means success

}  // namespace

HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        INT showCommand) {
  pid_t pid = 0;
  int error = StartProgram(MakeRequest(operation, file, parameters, directory, showCommand), &pid);
  if (error != 0) {
    SetLastError(Win32ErrorOfShellResult(error));
    return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(error));
  }
  if (pid > 0)
    win32::ReapWhenEnded(pid);
  return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(StartedResult));
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (info == nullptr || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->hProcess = nullptr;
  pid_t pid = 0;
  int error = StartProgram(MakeRequest(info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory, info->nShow),
                           &pid);
  if (error != 0) {
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(error));
    SetLastError(Win32ErrorOfShellResult(error));
    return FALSE;
  }
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(StartedResult));
  if (pid <= 0)
    return TRUE;  // opened without a process of its own
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS)
    info->hProcess = win32::WrapStartedProcess(pid);
  else
    win32::ReapWhenEnded(pid);
  return TRUE;
}
