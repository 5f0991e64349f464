// Batch files started through ShellExecuteW / ShellExecuteExW: the
// interpreter as a process of its own, in the given directory, reporting to
// <root>/batch.log; a batch that deletes itself; a copy onto a running
// program; the updater's self-replacement waiting for the old program.
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "batch_fixture.h"
#include "standin_process.h"

namespace {

using batchtest::BatchTest;
using batchtest::HostExists;
using batchtest::StartBatch;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

// Waits until the file is gone (the batch's last line deletes it).
bool WaitUntilGone(const std::string& hostPath, int timeoutMs) {
  for (int waited = 0; HostExists(hostPath); waited += 20) {
    if (waited > timeoutMs) return false;
    Sleep(20);
  }
  return true;
}

int ResultOf(HINSTANCE result) { return static_cast<int>(reinterpret_cast<intptr_t>(result)); }


DWORD WaitAndClose(HANDLE process, DWORD timeoutMs) {
  EXPECT_EQ(WaitForSingleObject(process, timeoutMs), WAIT_OBJECT_0);
  DWORD code = STILL_ACTIVE;
  EXPECT_TRUE(GetExitCodeProcess(process, &code));
  CloseHandle(process);
  return code;
}

TEST_F(BatchTest, ShellExecuteRunsTheBatchAsAProcessThatMayDeleteItself) {
  WriteHostFile(OnC("C:\\src\\a.txt"), "a");
  ASSERT_EQ(::mkdir(OnC("C:\\dst").c_str(), 0755), 0);
  WriteBatch(OnC("C:\\work\\job.bat"), {
                                           "copy /y \"C:\\src\\a.txt\" \"dst-in-work.txt\"",
                                           "ping -n 1 127.0>nul",
                                           "nosuch thing",
                                           "tasklist | find \"no such program\"",
                                           "del %0",
                                           "copy /y \"C:\\src\\a.txt\" \"C:\\dst\\after-del.txt\"",
                                       });
  // A relative name is found in the directory; %0 is still the full path.
  HANDLE process = StartBatch(L"job.bat", L"C:\\work");
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(WaitAndClose(process, 60000), 1u);  // the last find's ERRORLEVEL

  EXPECT_EQ(ReadHostFile(OnC("C:\\work\\dst-in-work.txt")), "a");  // ran in C:\work
  EXPECT_FALSE(HostExists(OnC("C:\\work\\job.bat")));
  // Read a line at a time: the line after del %0 finds no file, as on Windows.
  EXPECT_FALSE(HostExists(OnC("C:\\dst\\after-del.txt")));
  EXPECT_EQ(BatchLog(), (std::vector<std::string>{"C:\\work\\job.bat line 3: 'nosuch' is not recognized as an "
                                                  "internal or external command, operable program or batch file.",
                                                  "C:\\work\\job.bat: The batch file cannot be found."}));

  // ShellExecuteW starts one too (upper-case extension, no verb).
  WriteBatch(OnC("C:\\work\\TWO.BAT"), {"copy /y \"C:\\src\\a.txt\" \"C:\\dst\\two.txt\"", "del %0"});
  EXPECT_GT(ResultOf(ShellExecuteW(nullptr, nullptr, L"C:\\work\\TWO.BAT", nullptr, nullptr, SW_HIDE)), 32);
  ASSERT_TRUE(WaitUntilGone(OnC("C:\\work\\TWO.BAT"), 30000));
  EXPECT_EQ(ReadHostFile(OnC("C:\\dst\\two.txt")), "a");

  // A missing batch file is the usual missing file.
  SetLastError(0);
  EXPECT_EQ(ResultOf(ShellExecuteW(nullptr, L"open", L"C:\\work\\none.bat", L"", nullptr, SW_HIDE)), SE_ERR_FNF);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(BatchTest, CopyOntoARunningProgramFailsAndTheBatchGoesOn) {
  const std::string program = testsupport::CopyStandin("ravlo.exe", OnC("C:\\app"), "prog.exe");
  const std::string original = ReadHostFile(program);
  testsupport::StandinProcess running;
  ASSERT_TRUE(running.Start(program, {"--stay"}, "", true));
  WriteHostFile(OnC("C:\\new\\prog.exe"), original + "new");
  WriteHostFile(OnC("C:\\new\\data.txt"), "new data");
  WriteBatch(OnC("C:\\work\\job.bat"), {
                                           "copy /y \"C:\\new\\prog.exe\" \"C:\\app\\prog.exe\"",
                                           "copy /y \"C:\\new\\data.txt\" \"C:\\app\\data.txt\"",
                                       });
  HANDLE process = StartBatch(L"C:\\work\\job.bat", L"C:\\work");
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(WaitAndClose(process, 60000), 0u);
  EXPECT_TRUE(ReadHostFile(program) == original);  // untouched, still running
  EXPECT_EQ(ReadHostFile(OnC("C:\\app\\data.txt")), "new data");
  EXPECT_EQ(BatchLog(), (std::vector<std::string>{
                            "C:\\work\\job.bat line 1: The process cannot access the file because it is being used "
                            "by another process. (copy to C:\\app\\prog.exe)"}));
}

// The updater's batch: wait until the old update.exe has ended, copy the new
// files over it, remove the unpacked copy, start the new one from its
// directory, delete itself.
TEST_F(BatchTest, SelfReplacementWaitsUntilTheOldProgramHasEnded) {
  const std::string update = "C:\\Program Files (x86)\\ravlo\\update";
  const std::string unpacked = "C:\\work\\update_update";
  const std::string old = testsupport::CopyStandin("ravlo.exe", OnC(update), "update.exe");
  const std::string fresh = testsupport::CopyStandin("launch.exe", OnC(unpacked), "update.exe");
  WriteHostFile(old, ReadHostFile(old) + "old");  // tells the two apart; still runs
  WriteHostFile(OnC(update + "\\skin\\skin.zip"), "old skin");
  WriteHostFile(OnC(unpacked + "\\skin\\skin.zip"), "new skin");
  auto oldUpdater = std::make_unique<testsupport::StandinProcess>();
  ASSERT_TRUE(oldUpdater->Start(old, {"--stay"}, OnC(update), true));

  WriteBatch(OnC("C:\\work\\update.bat"), {
                                              ":wait",
                                              "ping -n 2 127.0>nul",
                                              "tasklist /fi \"imagename eq update.exe\" | find /i \"update.exe\">nul",
                                              "if not errorlevel 1 goto wait",
                                              "copy /y \"" + unpacked + "\\skin\\skin.zip\" \"" + update +
                                                  "\\skin\\skin.zip\"",
                                              "copy /y \"" + unpacked + "\\update.exe\" \"" + update + "\\update.exe\"",
                                              "rd /s /q \"" + unpacked + "\"",
                                              "C:",
                                              "cd " + update + "\\",
                                              "\"" + update + "\\update.exe\"",
                                              "ping -n 1 127.0>nul",
                                              "del %0",
                                          });
  HANDLE process = StartBatch(L"C:\\work\\update.bat", L"C:\\work");
  ASSERT_NE(process, nullptr);
  // While the old updater runs, the batch waits and copies nothing.
  EXPECT_EQ(WaitForSingleObject(process, 3000), WAIT_TIMEOUT);
  EXPECT_EQ(ReadHostFile(OnC(update + "\\skin\\skin.zip")), "old skin");
  oldUpdater.reset();  // ends (killed and reaped)

  EXPECT_EQ(WaitAndClose(process, 120000), 0u);
  EXPECT_TRUE(ReadHostFile(OnC(update + "\\update.exe")) == ReadHostFile(std::string(RAVLO_DIST_DIR) + "/launch.exe"));
  EXPECT_EQ(ReadHostFile(OnC(update + "\\skin\\skin.zip")), "new skin");
  EXPECT_FALSE(HostExists(OnC(unpacked)));
  EXPECT_FALSE(HostExists(OnC("C:\\work\\update.bat")));
  // Its last line deleted it: the next read finds no file.
  EXPECT_EQ(BatchLog(), (std::vector<std::string>{"C:\\work\\update.bat: The batch file cannot be found."}));
  // The old one's start and the new one's, from the updater directory.
  const std::string starts = OnC(update + "\\update.exe.starts");
  ASSERT_TRUE(batchtest::WaitForLines(starts, 2, 30000)) << ReadHostFile(starts);
  const Json::Value started = batchtest::RecordWithFirstArgument(batchtest::JsonLines(starts), "");
  EXPECT_EQ(started["cwdWindows"].asString(), update);
}

}  // namespace
