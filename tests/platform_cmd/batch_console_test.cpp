// The interpreter as cmd.exe runs a batch file that ShellExecute started: a
// program line is waited for, pause waits for a key that never comes in the
// batch's unseen console, start does not wait, percent signs expand as cmd
// expands them, and the text is read in the OEM code page.
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "batch_fixture.h"
#include "case_name.h"
#include "standin_process.h"

namespace {

using batchtest::BatchTest;
using batchtest::HostExists;
using batchtest::StartBatch;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

enum class Blocks { kNo, kOnProgram, kOnPause };

struct ConsoleCase {
  std::string name;
  std::string machineJson;
  std::string codePage;  // what the batch is written in
  std::vector<std::string> lines;  // then a copy to C:\after.txt
  Blocks blocks;
  std::vector<std::pair<std::string, std::string>> files;  // Windows path on C:, content afterwards
  bool programRunsOn;  // a stand-in started by the batch is still running when it has ended
};

void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class BatchConsoleTest : public BatchTest, public ::testing::WithParamInterface<ConsoleCase> {
 protected:
  void TearDown() override {
    for (pid_t pid : started_) ::kill(pid, SIGKILL);
    BatchTest::TearDown();
  }
  // The pids of the stand-in's starts so far.
  std::vector<pid_t> StandinPids(const std::string& starts) {
    std::vector<pid_t> pids;
    for (const Json::Value& record : batchtest::JsonLines(starts)) pids.push_back(record["pid"].asInt());
    started_.insert(started_.end(), pids.begin(), pids.end());
    return pids;
  }
  std::vector<pid_t> started_;
};


TEST_P(BatchConsoleTest, RunsAsCmdDoes) {
  const ConsoleCase& c = GetParam();
  if (!c.machineJson.empty()) WriteMachineJson(c.machineJson);
  ::setenv("RAVLO_BATCH_VALUE", "value", 1);
  WriteHostFile(OnC("C:\\src\\a.txt"), "a");
  const std::string program = testsupport::CopyStandin("ravlo.exe", OnC("C:\\app"), "prog.exe");
  for (const auto& file : c.files) {
    const std::string host = OnC(file.first);
    ::mkdir(host.substr(0, host.rfind('/')).c_str(), 0755);
  }
  std::vector<std::string> lines = c.lines;
  lines.push_back("copy /y \"C:\\src\\a.txt\" \"C:\\after.txt\"");
  WriteBatch(OnC("C:\\work\\job.bat"), lines, c.codePage);

  HANDLE interpreter = StartBatch(L"C:\\work\\job.bat", L"C:\\work");
  ASSERT_NE(interpreter, nullptr);
  const std::string starts = OnC("C:\\app\\prog.exe.starts");
  if (c.blocks != Blocks::kNo) {
    if (c.blocks == Blocks::kOnProgram) {
      ASSERT_TRUE(batchtest::WaitForLines(starts, 1, 30000));
    } else {
      ASSERT_TRUE(batchtest::WaitForLines(Root() + "/batch.log", 1, 30000));
    }
    // Blocked: the interpreter runs on and the next line has not run.
    EXPECT_EQ(WaitForSingleObject(interpreter, 1500), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(HostExists(OnC("C:\\after.txt")));
  }
  if (c.blocks == Blocks::kOnProgram) {
    // The program ends: the batch goes on.
    for (pid_t pid : StandinPids(starts)) ::kill(pid, SIGKILL);
    EXPECT_EQ(WaitForSingleObject(interpreter, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(HostExists(OnC("C:\\after.txt")));
  } else if (c.blocks == Blocks::kOnPause) {
    // Only ending the interpreter ends a pause in an unseen console.
    EXPECT_EQ(BatchLog(), (std::vector<std::string>{
                              "C:\\work\\job.bat line 1: pause: waiting for a key in a console nobody sees; the "
                              "batch goes no further until it is ended"}));
    EXPECT_TRUE(TerminateProcess(interpreter, 1));
    EXPECT_EQ(WaitForSingleObject(interpreter, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_FALSE(HostExists(OnC("C:\\after.txt")));
  } else {
    EXPECT_EQ(WaitForSingleObject(interpreter, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(HostExists(OnC("C:\\after.txt")));
    EXPECT_TRUE(BatchLog().empty()) << ReadHostFile(Root() + "/batch.log");
  }
  CloseHandle(interpreter);
  for (const auto& file : c.files) EXPECT_EQ(ReadHostFile(OnC(file.first)), file.second) << file.first;
  if (c.programRunsOn) {
    ASSERT_TRUE(batchtest::WaitForLines(starts, 1, 30000));
    for (pid_t pid : StandinPids(starts)) EXPECT_TRUE(testsupport::ProcessRunning(pid));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, BatchConsoleTest,
    ::testing::Values(
        ConsoleCase{"a program line is waited for", "", "UTF-8", {"\"C:\\app\\prog.exe\" --stay"}, Blocks::kOnProgram,
                    {}, false},
        ConsoleCase{"pause waits in the hidden console", "", "UTF-8", {"pause"}, Blocks::kOnPause, {}, false},
        ConsoleCase{"start does not wait", "", "UTF-8", {"start \"\" \"C:\\app\\prog.exe\" --stay"}, Blocks::kNo, {},
                    true},
        ConsoleCase{"percent signs",
                    "",
                    "UTF-8",
                    {"copy /y \"C:\\src\\a.txt\" \"C:\\100%%\\double.txt\"",
                     "copy /y \"C:\\src\\a.txt\" \"C:\\vars\\%RAVLO_BATCH_VALUE%.txt\"",
                     "copy /y \"C:\\src\\a.txt\" \"C:\\vars\\[%ravlo_batch_undefined%].txt\"",
                     "copy /y \"C:\\src\\a.txt\" \"C:\\vars\\50%.txt\""},
                    Blocks::kNo,
                    {{"C:\\100%\\double.txt", "a"}, {"C:\\vars\\value.txt", "a"}, {"C:\\vars\\[].txt", "a"},
                     {"C:\\vars\\50.txt", "a"}},
                    false},
        ConsoleCase{"a name beyond ascii under 1252 is read as 850",
                    R"({"ansiCodePage": 1252})",
                    "CP850",
                    {"copy /y \"C:\\src\\a.txt\" \"C:\\café\\Müller.txt\""},
                    Blocks::kNo,
                    {{"C:\\café\\Müller.txt", "a"}},
                    false},
        ConsoleCase{"a name beyond ascii under 936",
                    R"({"ansiCodePage": 936})",
                    "GBK",
                    {"copy /y \"C:\\src\\a.txt\" \"C:\\中文\\数据.txt\""},
                    Blocks::kNo,
                    {{"C:\\中文\\数据.txt", "a"}},
                    false}),
    testsupport::CaseName());

}  // namespace
