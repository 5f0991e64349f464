// The commands of the batch interpreter, each over the machine's own Win32
// calls, so paths map exactly as they do for the programs.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch_interpreter.h"
#include "win32_error.h"
#include "win32_files.h"
#include "win32_kernel.h"
#include "win32_process.h"
#include "win32_shell_execute.h"

namespace win32 {

namespace {

// cmd's words for the errors its commands meet here.
std::wstring ErrorText(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return L"The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND:
      return L"The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED:
      return L"Access is denied.";
    case ERROR_INVALID_DRIVE:
      return L"The system cannot find the drive specified.";
    case ERROR_SHARING_VIOLATION:
      return L"The process cannot access the file because it is being used by another process.";
    case ERROR_DISK_FULL:
      return L"There is not enough space on the disk.";
    case ERROR_INVALID_NAME:
      return L"The filename, directory name, or volume label syntax is incorrect.";
    case ERROR_DIR_NOT_EMPTY:
      return L"The directory is not empty.";
    case ERROR_DIRECTORY:
      return L"The directory name is invalid.";
    case ERROR_NO_ASSOCIATION:
      return L"No application is associated with the specified file for this operation.";
    default:
      return L"Error " + std::to_wstring(error) + L".";
  }
}

// The tokens of a command joined again, for reports.
std::wstring Joined(const std::vector<std::wstring>& tokens) {
  std::wstring text;
  for (const std::wstring& token : tokens) text += (text.empty() ? L"" : L" ") + token;
  return text;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring JoinPath(const std::wstring& dir, const std::wstring& name) {
  if (dir.empty()) return name;
  return IsSeparator(dir.back()) ? dir + name : dir + L"\\" + name;
}

std::wstring BaseName(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/:");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool IsDirectory(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool HasWildcard(const std::wstring& path) { return path.find_first_of(L"*?") != std::wstring::npos; }

bool IsSwitch(const std::wstring& token) { return !token.empty() && token[0] == L'/'; }

wchar_t UpperDrive(wchar_t letter) {
  return (letter >= L'a' && letter <= L'z') ? static_cast<wchar_t>(letter - L'a' + L'A') : letter;
}

bool IsLoopbackHost(const std::wstring& host) {
  const std::wstring name = LowerAscii(host);
  return name == L"localhost" || name == L"127" || name.compare(0, 4, L"127.") == 0 || name == L"::1";
}

// A count of digits only, 1 or more; 0 when it is not one.
unsigned long CountOf(const std::wstring& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of(L"0123456789") != std::wstring::npos) return 0;
  return std::wcstoul(text.c_str(), nullptr, 10);
}

// The names in a folder, "." and ".." left out.
std::vector<WIN32_FIND_DATAW> FolderEntries(const std::wstring& dir) {
  std::vector<WIN32_FIND_DATAW> entries;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(JoinPath(dir, L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") entries.push_back(data);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return entries;
}

// Right-aligned in a field of width characters.
std::wstring PadLeft(const std::wstring& text, size_t width) {
  return text.size() >= width ? text : std::wstring(width - text.size(), L' ') + text;
}

std::wstring PadRight(const std::wstring& text, size_t width) {
  return text.size() >= width ? text : text + std::wstring(width - text.size(), L' ');
}

}  // namespace

// ping [-n N] [-w ms] host: N echoes one second apart, so N-1 seconds.
void BatchInterpreter::Ping(const std::vector<std::wstring>& tokens) {
  unsigned long count = 4;
  std::wstring host;
  const std::wstring command = Joined(tokens);
  for (size_t i = 1; i < tokens.size(); ++i) {
    const std::wstring option = LowerAscii(tokens[i]);
    if ((option == L"-n" || option == L"/n") && i + 1 < tokens.size()) {
      count = CountOf(tokens[++i]);
      if (count == 0) {
        Report(L"Bad value for option -n: " + tokens[i]);
        return;
      }
    } else if ((option == L"-w" || option == L"/w") && i + 1 < tokens.size() && CountOf(tokens[i + 1]) > 0) {
      ++i;  // a time-out for each reply: loopback replies at once
    } else if (host.empty() && option[0] != L'-' && option[0] != L'/') {
      host = Unquoted(tokens[i]);
    } else {
      NotSupported(command);
      return;
    }
  }
  if (!IsLoopbackHost(host)) {
    NotSupported(command);
    return;
  }
  effects_->Wait((count - 1) * 1000ul);
}

// copy [/y] [/b] [/v] source [destination]
void BatchInterpreter::Copy(const std::vector<std::wstring>& tokens, const Redirections& redirections) {
  std::vector<std::wstring> paths;
  const std::wstring command = Joined(tokens);
  for (size_t i = 1; i < tokens.size(); ++i) {
    const std::wstring option = LowerAscii(tokens[i]);
    if (option == L"/y" || option == L"/b" || option == L"/v") continue;
    const std::wstring path = Unquoted(tokens[i]);
    if (IsSwitch(option) || HasWildcard(path) || tokens[i].find(L'+') != std::wstring::npos) {
      NotSupported(command);
      return;
    }
    paths.push_back(path);
  }
  if (paths.empty() || paths.size() > 2) {
    Report(L"The syntax of the command is incorrect: " + command);
    return;
  }
  const std::wstring& source = paths[0];
  std::wstring target = paths.size() == 2 ? paths[1] : std::wstring(L".");
  const DWORD sourceAttributes = GetFileAttributesW(source.c_str());
  if (IsDirectory(sourceAttributes)) {
    NotSupported(command);  // copying a folder's files
    return;
  }
  if (IsDirectory(GetFileAttributesW(target.c_str()))) target = JoinPath(target, BaseName(source));
  DWORD error = ERROR_FILE_NOT_FOUND;
  if (!effects_->MayChange(source) || !effects_->MayChange(target)) {
    error = ERROR_ACCESS_DENIED;
  } else if (sourceAttributes != INVALID_FILE_ATTRIBUTES) {
    if (CopyFileW(source.c_str(), target.c_str(), FALSE)) {
      errorLevel_ = 0;
      Print(redirections, L"        1 file(s) copied.");
      return;
    }
    error = GetLastError();
  }
  errorLevel_ = 1;
  Fail(redirections, ErrorText(error) + L" (copy to " + target + L")");
  Print(redirections, L"        0 file(s) copied.");
}

// move [/y] source destination: one file, renamed over the destination in
// one step (on another drive copied, then removed).
void BatchInterpreter::Move(const std::vector<std::wstring>& tokens, const Redirections& redirections) {
  std::vector<std::wstring> paths;
  const std::wstring command = Joined(tokens);
  for (size_t i = 1; i < tokens.size(); ++i) {
    const std::wstring option = LowerAscii(tokens[i]);
    if (option == L"/y") continue;
    const std::wstring path = Unquoted(tokens[i]);
    if (IsSwitch(option) || HasWildcard(path)) {
      NotSupported(command);
      return;
    }
    paths.push_back(path);
  }
  if (paths.size() != 2) {
    Report(L"The syntax of the command is incorrect: " + command);
    return;
  }
  const std::wstring& source = paths[0];
  std::wstring target = paths[1];
  if (IsDirectory(GetFileAttributesW(source.c_str()))) {
    NotSupported(command);  // moving a folder
    return;
  }
  if (IsDirectory(GetFileAttributesW(target.c_str()))) target = JoinPath(target, BaseName(source));
  DWORD error = ERROR_ACCESS_DENIED;
  if (effects_->MayChange(source) && effects_->MayChange(target)) {
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
      errorLevel_ = 0;
      Print(redirections, L"        1 file(s) moved.");
      return;
    }
    error = GetLastError();
  }
  errorLevel_ = 1;
  Fail(redirections, ErrorText(error) + L" (move to " + target + L")");
  Print(redirections, L"        0 file(s) moved.");
}

// rd [/s] [/q] dir...
void BatchInterpreter::RemoveDir(const std::vector<std::wstring>& tokens, const Redirections& redirections) {
  bool tree = false;
  std::vector<std::wstring> dirs;
  for (size_t i = 1; i < tokens.size(); ++i) {
    const std::wstring option = LowerAscii(tokens[i]);
    if (option == L"/s") {
      tree = true;
    } else if (option == L"/q") {
      // no questions are asked here anyway
    } else if (IsSwitch(option) || HasWildcard(tokens[i])) {
      NotSupported(tokens[0] + L" " + tokens[i]);
      return;
    } else {
      dirs.push_back(Unquoted(tokens[i]));
    }
  }
  if (dirs.empty()) {
    Report(L"The syntax of the command is incorrect: " + tokens[0]);
    return;
  }
  // Removes a folder's contents, then the folder; every failure is told and
  // the rest still goes. A link to a folder goes by itself, never into it.
  // rd /s removes read-only files and folders too, as cmd.exe does (a tree
  // of read-only files, such as a repository's objects, goes with rd /s /q
  // where del without /f refuses each file): their attribute is cleared
  // first. A file in use still stays.
  struct Tree {
    BatchInterpreter* self;
    const Redirections& redirections;
    static void Writable(const std::wstring& path, DWORD attributes) {
      // A link's attributes are its target's here: a link is left as it is.
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
          !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
      }
    }
    void Remove(const std::wstring& dir) {
      // A name holding a NUL would search the folder's parent for itself.
      if (dir.find(L'\0') != std::wstring::npos) return;
      for (const WIN32_FIND_DATAW& entry : FolderEntries(dir)) {
        const std::wstring path = JoinPath(dir, entry.cFileName);
        const bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (folder && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
          Remove(path);
          continue;
        }
        Writable(path, entry.dwFileAttributes);
        if (!(folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str()))) {
          self->Fail(redirections, path + L" - " + ErrorText(GetLastError()));
        }
      }
      Writable(dir, GetFileAttributesW(dir.c_str()));
      if (!RemoveDirectoryW(dir.c_str())) self->Fail(redirections, dir + L" - " + ErrorText(GetLastError()));
    }
  };
  for (const std::wstring& dir : dirs) {
    const DWORD attributes = GetFileAttributesW(dir.c_str());
    if (!effects_->MayChange(dir)) {
      Fail(redirections, ErrorText(ERROR_ACCESS_DENIED) + L" (" + dir + L")");
    } else if (attributes == INVALID_FILE_ATTRIBUTES) {
      Fail(redirections, ErrorText(ERROR_FILE_NOT_FOUND) + L" (" + dir + L")");
    } else if (!IsDirectory(attributes)) {
      Fail(redirections, ErrorText(ERROR_DIRECTORY) + L" (" + dir + L")");
    } else if (tree && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      Tree{this, redirections}.Remove(dir);
    } else if (!RemoveDirectoryW(dir.c_str())) {
      Fail(redirections, ErrorText(GetLastError()) + L" (" + dir + L")");
    }
  }
}

// del [/f] [/q] file...
void BatchInterpreter::Delete(const std::vector<std::wstring>& tokens, const Redirections& redirections) {
  bool force = false;
  std::vector<std::wstring> files;
  for (size_t i = 1; i < tokens.size(); ++i) {
    const std::wstring option = LowerAscii(tokens[i]);
    if (option == L"/f") {
      force = true;
    } else if (option == L"/q") {
      // no questions are asked here anyway
    } else if (IsSwitch(option) || HasWildcard(tokens[i])) {
      NotSupported(tokens[0] + L" " + tokens[i]);
      return;
    } else {
      files.push_back(Unquoted(tokens[i]));
    }
  }
  if (files.empty()) {
    Report(L"The syntax of the command is incorrect: " + tokens[0]);
    return;
  }
  for (const std::wstring& file : files) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      Fail(redirections, L"Could Not Find " + file);
      continue;
    }
    if (!effects_->MayChange(file)) {
      Fail(redirections, file + L" - " + ErrorText(ERROR_ACCESS_DENIED));
      continue;
    }
    if (IsDirectory(attributes)) {
      NotSupported(tokens[0] + L" " + file);  // the files of a folder
      continue;
    }
    if (force && (attributes & FILE_ATTRIBUTE_READONLY)) SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileW(file.c_str())) Fail(redirections, file + L" - " + ErrorText(GetLastError()));
  }
}

// X: goes to the drive's current directory (its root the first time).
void BatchInterpreter::ChangeDrive(wchar_t letter, const Redirections& redirections) {
  letter = UpperDrive(letter);
  if (letter == drive_) return;
  const std::wstring root = std::wstring(1, letter) + L":\\";
  if (!IsDirectory(GetFileAttributesW(root.c_str()))) {
    Fail(redirections, ErrorText(ERROR_INVALID_DRIVE));
    return;
  }
  NoteCurrentDirectory();
  auto known = driveDirectories_.find(letter);
  const std::wstring target = known != driveDirectories_.end() ? known->second : root;
  if (!effects_->MayChange(root)) {
    Fail(redirections, ErrorText(ERROR_ACCESS_DENIED));
    return;
  }
  if (!SetCurrentDirectoryW(target.c_str()) && !SetCurrentDirectoryW(root.c_str())) {
    Fail(redirections, ErrorText(GetLastError()));
    return;
  }
  drive_ = letter;
  NoteCurrentDirectory();
}

// cd [/d] path: the path runs to the end of the line, blanks included.
void BatchInterpreter::ChangeDir(const std::wstring& rest, const Redirections& redirections) {
  std::wstring path = TrimBlanks(rest);
  bool withDrive = false;
  if (LowerAscii(path.substr(0, 2)) == L"/d" && (path.size() == 2 || path[2] == L' ' || path[2] == L'\t')) {
    withDrive = true;
    path = TrimBlanks(path.substr(2));
  }
  path = Unquoted(path);
  if (path.empty()) {
    Print(redirections, CurrentDirectory());
    return;
  }
  std::wstring target = path;
  const bool hasDrive = path.size() >= 2 && path[1] == L':';
  if (hasDrive) {
    const wchar_t letter = UpperDrive(path[0]);
    auto known = driveDirectories_.find(letter);
    const std::wstring driveDir = known != driveDirectories_.end() ? known->second : std::wstring(1, letter) + L":\\";
    if (path.size() == 2) {
      Print(redirections, driveDir);  // "cd D:" tells D:'s current directory
      return;
    }
    if (!IsSeparator(path[2])) target = JoinPath(driveDir, path.substr(2));
    if (letter != drive_ && !withDrive) {
      // Another drive: only its current directory changes.
      const DWORD attributes = GetFileAttributesW(target.c_str());
      if (!IsDirectory(attributes)) {
        Fail(redirections, ErrorText(attributes == INVALID_FILE_ATTRIBUTES ? ERROR_PATH_NOT_FOUND : ERROR_DIRECTORY));
        return;
      }
      driveDirectories_[letter] = target;
      return;
    }
  } else if (IsSeparator(path[0])) {
    target = std::wstring(1, drive_) + L":" + path;  // the current drive's root
  }
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (!IsDirectory(attributes)) {
    Fail(redirections, ErrorText(attributes == INVALID_FILE_ATTRIBUTES ? ERROR_PATH_NOT_FOUND : ERROR_DIRECTORY));
    return;
  }
  if (!effects_->MayChange(target)) {
    Fail(redirections, ErrorText(ERROR_ACCESS_DENIED));
    return;
  }
  if (!SetCurrentDirectoryW(target.c_str())) {
    Fail(redirections, ErrorText(GetLastError()));
    return;
  }
  NoteCurrentDirectory();
}

// "program" [parameters]: started in the current directory and waited for,
// as cmd does inside a batch file (GUI programs too).
void BatchInterpreter::StartProgram(const std::wstring& command, const Redirections& redirections) {
  const size_t close = command.find(L'"', 1);
  if (close == std::wstring::npos || close == 1) {
    NotSupported(command);
    return;
  }
  const std::wstring program = command.substr(1, close - 1);
  const std::wstring parameters = TrimBlanks(command.substr(close + 1));
  DWORD exitCode = 0, error = 0;
  if (!effects_->Start(program, parameters, true, &exitCode, &error)) {
    Fail(redirections, ErrorText(error) + L" (" + program + L")");
    errorLevel_ = error == ERROR_FILE_NOT_FOUND ? 9009 : static_cast<int>(error);
    return;
  }
  errorLevel_ = static_cast<int>(exitCode);
}

// start ["title"] [/b] [/min] [/max] [/wait] program [parameters]: the first
// quoted word is the window's title; the program is not waited for.
void BatchInterpreter::Start(const std::wstring& rest, const Redirections& redirections) {
  std::wstring text = TrimBlanks(rest), word, after;
  bool titled = false, wait = false;
  while (SplitFirstWord(text, &word, &after)) {
    const std::wstring option = LowerAscii(word);
    if (!titled && word[0] == L'"') {
      titled = true;
    } else if (option == L"/wait") {
      wait = true;
    } else if (option != L"/b" && option != L"/min" && option != L"/max") {
      break;
    }
    text = after;
  }
  std::wstring program, parameters;
  if (!SplitFirstWord(text, &program, &parameters)) {
    NotSupported(L"start " + TrimBlanks(rest));  // a new console of its own
    return;
  }
  program = Unquoted(program);
  DWORD exitCode = 0, error = 0;
  if (!effects_->Start(program, TrimBlanks(parameters), wait, &exitCode, &error)) {
    Fail(redirections, ErrorText(error) + L" (" + program + L")");
    errorLevel_ = error == ERROR_FILE_NOT_FOUND ? 9009 : static_cast<int>(error);
    return;
  }
  errorLevel_ = wait ? static_cast<int>(exitCode) : 0;
}

void BatchInterpreter::Pause(const Redirections& redirections) {
  Print(redirections, L"Press any key to continue . . . ");
  if (console_ == BatchConsole::kNone) return;  // input that is not a console: no key to wait for
  if (console_ == BatchConsole::kUnseen)
    Report(L"pause: waiting for a key in a console nobody sees; the batch goes no further until it is ended");
  effects_->WaitForKey(console_);
}

// ---- the real effects ----

void BatchEffects::Wait(unsigned long milliseconds) {
  const unsigned long step = 1000ul * 1000ul;
  for (; milliseconds > step; milliseconds -= step) Sleep(static_cast<DWORD>(step));
  Sleep(static_cast<DWORD>(milliseconds));
}

bool BatchEffects::Start(const std::wstring& program, const std::wstring& parameters, bool wait, DWORD* exitCode,
                         DWORD* error) {
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = program.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_SHOWDEFAULT;
  if (!ShellExecuteExW(&info)) {
    *error = GetLastError();
    return false;
  }
  *exitCode = 0;
  if (info.hProcess == nullptr) return true;
  if (wait) {
    WaitForSingleObject(info.hProcess, INFINITE);
    GetExitCodeProcess(info.hProcess, exitCode);
  }
  CloseHandle(info.hProcess);
  return true;
}

void BatchEffects::WaitForKey(BatchConsole console) {
  if (console == BatchConsole::kTerminal) {
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
    }
    return;
  }
  if (console == BatchConsole::kUnseen) {
    for (;;) ::pause();  // until the interpreter is ended
  }
}

bool BatchEffects::MayChange(const std::wstring&) { return true; }

// tasklist [/fi "imagename eq NAME"] [/fi "pid eq N"] [/nh]
bool BatchInterpreter::TaskList(const std::vector<std::wstring>& tokens, std::vector<std::wstring>* lines) {
  bool header = true;
  std::wstring image;
  bool byPid = false;
  unsigned long pid = 0;
  for (size_t i = 1; i < tokens.size(); ++i) {
    const std::wstring option = LowerAscii(tokens[i]);
    if (option == L"/nh") {
      header = false;
      continue;
    }
    if (option != L"/fi" || i + 1 >= tokens.size()) return false;
    const std::vector<std::wstring> filter = CommandTokens(Unquoted(tokens[++i]));
    if (filter.size() != 3 || LowerAscii(filter[1]) != L"eq") return false;
    const std::wstring field = LowerAscii(filter[0]);
    if (field == L"imagename") {
      image = LowerAscii(filter[2]);
    } else if (field == L"pid" && filter[2].find_first_not_of(L"0123456789") == std::wstring::npos &&
               !filter[2].empty() && filter[2].size() < 10) {
      byPid = true;
      pid = std::wcstoul(filter[2].c_str(), nullptr, 10);
    } else {
      return false;
    }
  }
  std::vector<std::wstring> rows;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot != INVALID_HANDLE_VALUE) {
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
      const std::wstring name = entry.szExeFile;
      if (!image.empty() && LowerAscii(name) != image) continue;
      if (byPid && entry.th32ProcessID != pid) continue;
      rows.push_back(PadRight(name, 25) + L" " + PadLeft(std::to_wstring(entry.th32ProcessID), 8) +
                     L" Console                    1          0 K");
    }
    CloseHandle(snapshot);
  }
  lines->clear();
  if (rows.empty()) {
    lines->push_back(L"INFO: No tasks are running which match the specified criteria.");
    return true;
  }
  if (header) {
    lines->push_back(L"");
    lines->push_back(L"Image Name                     PID Session Name        Session#    Mem Usage");
    lines->push_back(L"========================= ======== ================ =========== ============");
  }
  lines->insert(lines->end(), rows.begin(), rows.end());
  return true;
}

// find [/i] "text", over the lines piped into it.
void BatchInterpreter::Find(const std::vector<std::wstring>& tokens, const std::vector<std::wstring>& input,
                            const Redirections& redirections) {
  bool ignoreCase = false;
  std::wstring text;
  bool haveText = false;
  for (size_t i = 1; i < tokens.size(); ++i) {
    if (LowerAscii(tokens[i]) == L"/i") {
      ignoreCase = true;
    } else if (!haveText && tokens[i].size() >= 2 && tokens[i][0] == L'"' && tokens[i].back() == L'"') {
      text = tokens[i].substr(1, tokens[i].size() - 2);
      haveText = true;
    } else {
      haveText = false;
      break;
    }
  }
  if (!haveText) {
    NotSupported(Joined(tokens));
    return;
  }
  if (ignoreCase) text = LowerAscii(text);
  bool found = false;
  for (const std::wstring& line : input) {
    if ((ignoreCase ? LowerAscii(line) : line).find(text) == std::wstring::npos) continue;
    found = true;
    Print(redirections, line);
  }
  errorLevel_ = found ? 0 : 1;
}

}  // namespace win32
