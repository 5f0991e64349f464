/*
 * Tests process listing, opening, waiting and ending through the Windows calls, using programs
 * copied under drive C and started with StandinProcess. EntriesOf walks a full TH32CS_SNAPPROCESS
 * snapshot and keeps the entries with one pid, and the tests compare it with host facts such as
 * parenthood, zombie state and the WIN32_MACHINE_ROOT in force when a process started. Handles
 * from OpenProcess or WrapStartedProcess are waited on and closed, and WaitExit then shows whether
 * the child was already reaped.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "machine_root.h"
#include "process_object.h"
#include "standin_process.h"
#include "windows.h"

namespace {

class ProcessTest : public testsupport::MachineRootTest {
 protected:
  // Folder on the machine's drive C where every test here copies its program.
  std::string Folder() const { return DriveC() + "/Program Files (x86)/Vantorix"; }
};

// The snapshot entries whose process id is pid.
std::vector<PROCESSENTRY32W> EntriesOf(DWORD pid) {
  std::vector<PROCESSENTRY32W> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  EXPECT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof entry;
  // Process32NextW returning FALSE ends the walk; the check below tells a normal end from a
  // failure.
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == pid) found.push_back(entry);
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  CloseHandle(snapshot);
  return found;
}

TEST_F(ProcessTest, SnapshotListsProcessesByExecutableFileName) {
  const std::string exe = testsupport::CopyStandin("ravlo.exe", Folder());
  testsupport::StandinProcess ravlo;
  ASSERT_TRUE(ravlo.Start(exe, {"--stay"}, "", true));

  std::vector<PROCESSENTRY32W> entries = EntriesOf(static_cast<DWORD>(ravlo.Pid()));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(std::wstring(entries[0].szExeFile), L"ravlo.exe");
  // The program was started by this test, so the listed parent is the test process.
  EXPECT_EQ(entries[0].th32ParentProcessID, GetCurrentProcessId());
  EXPECT_GE(entries[0].cntThreads, 1u);
  // The test process itself appears exactly once.
  EXPECT_EQ(EntriesOf(GetCurrentProcessId()).size(), 1u);

  // An ended process that no one has reaped yet is not listed.
  ::kill(ravlo.Pid(), SIGKILL);
  siginfo_t info;
  // WNOWAIT waits until the kill has taken effect but leaves the process unreaped, so the snapshot
  // below runs against a zombie.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(ravlo.Pid()), &info, WEXITED | WNOWAIT), 0);
  EXPECT_TRUE(EntriesOf(static_cast<DWORD>(ravlo.Pid())).empty());
}

TEST_F(ProcessTest, ProcessesOfAnotherMachineRootAreNotListed) {
  const std::string exe = testsupport::CopyStandin("ravlo.exe", Folder());
  testsupport::StandinProcess ours;
  ASSERT_TRUE(ours.Start(exe, {"--stay"}, "", true));
  const std::string other = Root() + "/other-machine";
  ::setenv("WIN32_MACHINE_ROOT", other.c_str(), 1);
  testsupport::StandinProcess theirs;
  const bool started = theirs.Start(exe, {"--stay"}, "", true);
  ::setenv("WIN32_MACHINE_ROOT", Root().c_str(), 1);
  // The root was set back before this check, so a failed start cannot leave the rest of the run
  // pointed at the other root.
  ASSERT_TRUE(started);

  EXPECT_EQ(EntriesOf(static_cast<DWORD>(ours.Pid())).size(), 1u);
  EXPECT_TRUE(EntriesOf(static_cast<DWORD>(theirs.Pid())).empty());
}

TEST_F(ProcessTest, SnapshotChecksTheEntrySize) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32W entry;
  // Four bytes short of the structure: the call must refuse with ERROR_BAD_LENGTH and fill
  // nothing.
  entry.dwSize = sizeof entry - 4;
  EXPECT_FALSE(Process32FirstW(snapshot, &entry));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_LENGTH));
  entry.dwSize = sizeof entry;
  EXPECT_TRUE(Process32FirstW(snapshot, &entry));
  EXPECT_TRUE(CloseHandle(snapshot));
  // After CloseHandle the same handle value no longer names the snapshot.
  EXPECT_FALSE(Process32NextW(snapshot, &entry));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(ProcessTest, TerminateEndsAChildWaitSeesItAndItIsReaped) {
  const std::string exe = testsupport::CopyStandin("ravlo.exe", Folder());
  testsupport::StandinProcess ravlo;
  ASSERT_TRUE(ravlo.Start(exe, {"--stay"}, "", true));

  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE,
                               static_cast<DWORD>(ravlo.Pid()));
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(GetProcessId(process), static_cast<DWORD>(ravlo.Pid()));
  // A zero timeout only polls: the process is still running.
  EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_TIMEOUT);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(process, &code));
  EXPECT_EQ(code, STILL_ACTIVE);

  EXPECT_TRUE(TerminateProcess(process, 3));
  EXPECT_EQ(WaitForSingleObject(process, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(process, &code));
  // The exit code is the one passed to TerminateProcess.
  EXPECT_EQ(code, 3u);
  EXPECT_FALSE(TerminateProcess(process, 0));  // already ended
  EXPECT_TRUE(CloseHandle(process));

  // The layer has reaped it: no zombie is left behind.
  EXPECT_EQ(ravlo.WaitExit(), -1);
  // The pid no longer names a process on the host.
  EXPECT_FALSE(testsupport::ProcessRunning(ravlo.Pid()));
}

TEST_F(ProcessTest, TerminateEndsAProcessThatIsNotOurChild) {
  const std::string exe = testsupport::CopyStandin("ravlo.exe", Folder());
  testsupport::StandinProcess ravlo;
  // Started detached, so this test process is not its parent.
  ASSERT_TRUE(ravlo.StartDetached(exe, {"--stay"}));

  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(ravlo.Pid()));
  ASSERT_NE(process, nullptr);
  // Before termination a short poll times out.
  EXPECT_EQ(WaitForSingleObject(process, 10), WAIT_TIMEOUT);
  EXPECT_TRUE(TerminateProcess(process, 0));
  // The wait is bounded at ten seconds instead of INFINITE, so a wait that never sees this
  // non-child end fails rather than hangs.
  EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
  CloseHandle(process);
}

TEST_F(ProcessTest, OpenAndTerminateErrors) {
  // A pid that no process has: past the kernel's pid limit.
  SetLastError(0);
  EXPECT_EQ(OpenProcess(PROCESS_TERMINATE, FALSE, 0x7FFFFFF0u), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Pid zero is refused with the same error.
  EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // A handle without PROCESS_TERMINATE cannot end the process.
  const std::string exe = testsupport::CopyStandin("ravlo.exe", Folder());
  testsupport::StandinProcess ravlo;
  ASSERT_TRUE(ravlo.Start(exe, {"--stay"}, "", true));
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(ravlo.Pid()));
  ASSERT_NE(process, nullptr);
  EXPECT_FALSE(TerminateProcess(process, 0));
  // The refusal is reported as ERROR_ACCESS_DENIED.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_TIMEOUT);
  CloseHandle(process);
  // The failed call left the process running.
  EXPECT_TRUE(testsupport::ProcessRunning(ravlo.Pid()));

  // Skipped when running as root, which may open init.
  if (::geteuid() != 0) {
    // init belongs to root: not ours to end.
    EXPECT_EQ(OpenProcess(PROCESS_TERMINATE, FALSE, 1), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
}

TEST_F(ProcessTest, WrappedStartedProcessGivesItsExitCode) {
  const std::string exe = testsupport::CopyStandin("unins.exe", Folder());
  testsupport::StandinProcess unins;
  ASSERT_TRUE(unins.Start(exe, {"--exit=7"}));
  // Gives a handle for a process started outside OpenProcess; the program was told to exit with 7.
  HANDLE process = win32::WrapStartedProcess(unins.Pid());
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(WaitForSingleObject(process, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(process, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(CloseHandle(process));
  EXPECT_EQ(unins.WaitExit(), -1);  // reaped by the layer
}

}  // namespace
