// ShellExecuteW / ShellExecuteExW starting the stand-in programs of the
// build in a fresh machine.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <json/json.h>

#include "test_files.h"
#include "machine_root.h"
#include <windows.h>

namespace {

using enginetest::CopyHostFile;
using enginetest::StandinPath;
using enginetest::StartRecord;

// Fixture whose helper copies the build's launch.exe under C:\tools with any name. The copy writes
// a <name>.starts JSON record when it runs, which StartRecord waits for and parses.
class ShellExecuteTest : public testsupport::MachineRootTest {
 protected:
  // A stand-in at C:\tools\<name>.
  void PlaceStandin(const std::string& name) { CopyHostFile(StandinPath("launch.exe"), DriveC() + "/tools/" + name); }
};

// ShellExecuteW reports its result as an HINSTANCE-sized integer: above 32 means success, and
// otherwise it is an SE_ERR_* code.
int ResultOf(HINSTANCE result) { return static_cast<int>(reinterpret_cast<intptr_t>(result)); }

// Whether a child of this process has ended without being reaped. Only the
// test's own children are looked at: programs that other tests of this
// process started are reaped by threads of their own, in their own time.
bool IsZombieChild(DWORD pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line))
    return false;  // gone: reaped
  // The command name in parentheses may itself hold spaces or ')', so parsing starts after the
  // last ')'. For "1234 (update.exe) Z 987 ...", state is 'Z' and the parent is 987.
  std::string::size_type close = line.rfind(')');
  if (close == std::string::npos)
    return false;
  char state = 0;
  int parent = 0;
  // Both fields must parse, and only a zombie whose parent is this process counts.
  return std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && state == 'Z' &&
         parent == ::getpid();
}

// A program without an execute bit (unpacked from a package made on
// Windows, which carries no mode) runs as on Windows; a text file does not,
// nor a program file not named as one (a library).
TEST_F(ShellExecuteTest, AProgramRunsWhateverItsModeBits) {
  // Both copies get mode 0644. The program content named .dll is refused with SE_ERR_NOASSOC, and
  // so is text named .exe, while plain.exe runs with no execute bit.
  PlaceStandin("plain.exe");
  PlaceStandin("library.dll");
  ASSERT_EQ(::chmod((DriveC() + "/tools/plain.exe").c_str(), 0644), 0);
  ASSERT_EQ(::chmod((DriveC() + "/tools/library.dll").c_str(), 0644), 0);
  EXPECT_EQ(ResultOf(ShellExecuteW(nullptr, L"open", L"C:\\tools\\library.dll", L"", L"C:\\tools", SW_HIDE)),
            SE_ERR_NOASSOC);
  std::ofstream(DriveC() + "/tools/notes.exe") << "not a program";
  ASSERT_EQ(::chmod((DriveC() + "/tools/notes.exe").c_str(), 0644), 0);
  EXPECT_GT(ResultOf(ShellExecuteW(nullptr, L"open", L"C:\\tools\\plain.exe", L"", L"C:\\tools", SW_HIDE)), 32);
  EXPECT_EQ(StartRecord(DriveC() + "/tools/plain.exe.starts")["cwdWindows"].asString(), "C:\\tools");
  EXPECT_EQ(ResultOf(ShellExecuteW(nullptr, L"open", L"C:\\tools\\notes.exe", L"", L"C:\\tools", SW_HIDE)),
            SE_ERR_NOASSOC);
}

TEST_F(ShellExecuteTest, RunsProgramWithArgumentsFromItsDirectory) {
  PlaceStandin("setup.exe");
  std::string work = DriveC() + "/work dir";
  // The working directory holds a space and must exist before the call.
  ASSERT_EQ(::mkdir(work.c_str(), 0755), 0);
  HINSTANCE result = ShellExecuteW(nullptr, L"open", L"C:\\tools\\setup.exe",
                                   L"/uninstall \"two words\" a\\\"b c\\\\\"d e\" 中文", L"C:\\work dir", SW_HIDE);
  EXPECT_GT(ResultOf(result), 32);
  Json::Value record = StartRecord(DriveC() + "/tools/setup.exe.starts");
  ASSERT_EQ(record["args"].size(), 5u);
  EXPECT_EQ(record["args"][0].asString(), "/uninstall");
  EXPECT_EQ(record["args"][1].asString(), "two words");
  EXPECT_EQ(record["args"][2].asString(), "a\"b");
  EXPECT_EQ(record["args"][3].asString(), "c\\d e");
  EXPECT_EQ(record["args"][4].asString(), "中文");
  EXPECT_EQ(record["cwdWindows"].asString(), "C:\\work dir");
  // nShow is passed through to the started program.
  EXPECT_EQ(record["show"], SW_HIDE);
}

// A bare file name is found in lpDirectory, null parameters give no arguments, and the runas verb
// starts the program just as open does.
TEST_F(ShellExecuteTest, RelativeNameIsFoundInTheDirectoryAndRunasRunsToo) {
  PlaceStandin("unins.exe");
  HINSTANCE result = ShellExecuteW(nullptr, L"runas", L"unins.exe", nullptr, L"C:\\tools", SW_SHOW);
  EXPECT_GT(ResultOf(result), 32);
  Json::Value record = StartRecord(DriveC() + "/tools/unins.exe.starts");
  EXPECT_EQ(record["args"].size(), 0u);
  EXPECT_EQ(record["cwdWindows"].asString(), "C:\\tools");
  EXPECT_EQ(record["show"], SW_SHOW);
}

// Each failure is checked through both APIs. ShellExecuteW returns the SE_ERR code and sets the
// last error. ShellExecuteExW returns FALSE, puts the same code in hInstApp, sets the same last
// error, and leaves hProcess null even with SEE_MASK_NOCLOSEPROCESS.
TEST_F(ShellExecuteTest, FailuresGiveTheWindowsResults) {
  PlaceStandin("setup.exe");
  testsupport::WriteHostFile(DriveC() + "/tools/readme.txt", "not a program");
  struct Case {
    const char* name;
    const wchar_t* verb;
    const wchar_t* file;
    const wchar_t* directory;
    int result;
    DWORD error;
  } cases[] = {
      {"missing file", L"open", L"C:\\tools\\missing.exe", nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
      {"missing folder of the file", L"open", L"C:\\nowhere\\setup.exe", nullptr, SE_ERR_PNF,
       ERROR_PATH_NOT_FOUND},
      {"missing drive", L"open", L"Q:\\setup.exe", nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
      {"missing working directory", L"open", L"C:\\tools\\setup.exe", L"C:\\nowhere", SE_ERR_PNF,
       ERROR_PATH_NOT_FOUND},
      {"not a program", L"open", L"C:\\tools\\readme.txt", nullptr, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
      {"unknown verb", L"print", L"C:\\tools\\setup.exe", nullptr, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the last error first keeps a stale value from matching the expected one.
    SetLastError(0);
    EXPECT_EQ(ResultOf(ShellExecuteW(nullptr, c.verb, c.file, L"", c.directory, SW_HIDE)), c.result);
    EXPECT_EQ(GetLastError(), c.error);

    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = c.verb;
    info.lpFile = c.file;
    info.lpDirectory = c.directory;
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(ResultOf(info.hInstApp), c.result);
    EXPECT_EQ(info.hProcess, nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // No case started setup.exe, including those that name it with a missing directory or an unknown
  // verb.
  EXPECT_FALSE(enginetest::HostFileExists(DriveC() + "/tools/setup.exe.starts"));
}

// With SEE_MASK_NOCLOSEPROCESS, the handle can be waited on and yields the child's exit code, 7
// from --exit=7. After the handle closes, the child must already be reaped rather than left as a
// zombie.
TEST_F(ShellExecuteTest, ProcessHandleIsWaitableAndTheChildIsReaped) {
  PlaceStandin("update.exe");
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"runas";
  info.lpFile = L"C:\\tools\\update.exe";
  info.lpParameters = L"--exit=7";
  info.nShow = SW_HIDE;
  ASSERT_TRUE(ShellExecuteExW(&info));
  EXPECT_GT(ResultOf(info.hInstApp), 32);
  ASSERT_NE(info.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 7u);
  // The pid is read while the handle is still open, because it is needed after CloseHandle for the
  // zombie check.
  DWORD pid = GetProcessId(info.hProcess);
  EXPECT_NE(pid, 0u);
  CloseHandle(info.hProcess);
  EXPECT_FALSE(IsZombieChild(pid));

  // A program that keeps running ends when terminated through the handle.
  info.lpParameters = L"--stay";
  // The same info struct is reused with only its parameters changed, and "--stay" keeps the
  // program running.
  ASSERT_TRUE(ShellExecuteExW(&info));
  // A zero timeout only polls, so WAIT_TIMEOUT shows the program is still running before it is
  // terminated.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(TerminateProcess(info.hProcess, 3));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
  pid = GetProcessId(info.hProcess);
  CloseHandle(info.hProcess);
  EXPECT_FALSE(IsZombieChild(pid));
}

}  // namespace
