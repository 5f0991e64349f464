// The command interpreter run as a program (cmd.exe /c) on batch files of
// the tests' own: every command it knows, and the reports of what it does
// not know, with their line numbers.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch_fixture.h"
#include "standin_process.h"

namespace {

using batchtest::BatchTest;
using batchtest::HostExists;
using batchtest::LinesStartingWith;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

TEST_F(BatchTest, CopyRemoveAndDeleteWorkOnTheMachinesFiles) {
  WriteHostFile(OnC("C:\\src\\a.txt"), "new a");
  WriteHostFile(OnC("C:\\src\\b.txt"), "new b");
  WriteHostFile(OnC("C:\\dst\\a.txt"), "old a");
  WriteHostFile(OnC("C:\\tree\\sub\\deep\\x.txt"), "x");
  WriteHostFile(OnC("C:\\tree\\y.txt"), "y");
  WriteHostFile(OnC("C:\\gone.txt"), "gone");
  WriteBatch(OnC("C:\\job.bat"), {
                                     "copy /y \"C:\\src\\a.txt\" \"C:\\dst\\a.txt\"",
                                     "copy /y \"C:\\src\\a.txt\" \"C:\\missing\\a.txt\"",
                                     "copy /y \"C:\\src\\b.txt\" \"C:\\dst\"",
                                     "rd /s /q \"C:\\tree\"",
                                     "del \"C:\\gone.txt\"",
                                     "del \"C:\\gone.txt\"",
                                     "rd /s /q \"C:\\tree\"",
                                     "rd \"C:\\dst\"",
                                 });
  std::string output;
  EXPECT_EQ(RunInterpreter("C:\\job.bat", &output), 0) << output;

  EXPECT_EQ(ReadHostFile(OnC("C:\\dst\\a.txt")), "new a");  // overwritten
  EXPECT_EQ(ReadHostFile(OnC("C:\\dst\\b.txt")), "new b");  // into the folder, by its name
  EXPECT_FALSE(HostExists(OnC("C:\\missing")));             // no folders made
  EXPECT_FALSE(HostExists(OnC("C:\\tree")));
  EXPECT_FALSE(HostExists(OnC("C:\\gone.txt")));
  EXPECT_TRUE(HostExists(OnC("C:\\dst\\a.txt")));  // rd without /s leaves a full folder
  EXPECT_EQ(LinesStartingWith(output, "        ").size(), 3u) << output;  // "N file(s) copied."
  EXPECT_EQ(LinesStartingWith(output, "C:\\job.bat line"),
            (std::vector<std::string>{
                "C:\\job.bat line 2: The system cannot find the path specified. (copy to C:\\missing\\a.txt)",
                "C:\\job.bat line 6: Could Not Find C:\\gone.txt",
                "C:\\job.bat line 7: The system cannot find the file specified. (C:\\tree)",
                "C:\\job.bat line 8: The directory is not empty. (C:\\dst)",
            }))
      << output;
}

TEST_F(BatchTest, DelMoveCopyAndRdMeetARunningProgramAsOnWindows) {
  const std::string exe = testsupport::CopyStandin("ravlo.exe", OnC("C:\\app"));
  ::mkdir(OnC("C:\\here").c_str(), 0755);
  testsupport::StandinProcess running;
  ASSERT_TRUE(running.Start(exe, {"--stay"}, OnC("C:\\here"), true));
  WriteHostFile(OnC("C:\\src\\new.exe"), "new program");
  WriteHostFile(OnC("C:\\src\\a.txt"), "a");
  WriteBatch(OnC("C:\\job.bat"), {
                                     "del \"C:\\app\\ravlo.exe\"",
                                     "copy /y \"C:\\src\\new.exe\" \"C:\\app\\ravlo.exe\"",
                                     "if errorlevel 1 copy /y \"C:\\src\\a.txt\" \"C:\\copy_failed.txt\"",
                                     "rd /s /q \"C:\\app\"",
                                     "rd /s /q \"C:\\here\"",
                                     "move /y \"C:\\src\\new.exe\" \"C:\\app\\ravlo.exe\"",
                                 });
  std::string output;
  EXPECT_EQ(RunInterpreter("C:\\job.bat", &output), 1) << output;  // ERRORLEVEL of the failed move
  EXPECT_EQ(LinesStartingWith(output, "C:\\job.bat line"),
            (std::vector<std::string>{
                "C:\\job.bat line 1: C:\\app\\ravlo.exe - Access is denied.",
                "C:\\job.bat line 2: The process cannot access the file because it is being used by another process. "
                "(copy to C:\\app\\ravlo.exe)",
                "C:\\job.bat line 4: C:\\app\\ravlo.exe - Access is denied.",
                "C:\\job.bat line 4: C:\\app - The directory is not empty.",
                "C:\\job.bat line 5: C:\\here - The process cannot access the file because it is being used by "
                "another process.",
                "C:\\job.bat line 6: Access is denied. (move to C:\\app\\ravlo.exe)",
            }))
      << output;
  EXPECT_EQ(LinesStartingWith(output, "        "),
            (std::vector<std::string>{"        0 file(s) copied.", "        1 file(s) copied.", "        0 file(s) moved."}))
      << output;
  EXPECT_TRUE(HostExists(OnC("C:\\copy_failed.txt")));
  EXPECT_TRUE(HostExists(OnC("C:\\here")));
  EXPECT_TRUE(HostExists(OnC("C:\\src\\new.exe")));
  EXPECT_EQ(ReadHostFile(exe), ReadHostFile(std::string(RAVLO_DIST_DIR) + "/ravlo.exe"));  // untouched
}

// Read-only files as cmd.exe meets them: del without /f, copy /y and move /y
// onto one are refused (errorlevel 1) and leave it; del /f and rd /s /q
// remove read-only files and folders; renaming one away is allowed.
TEST_F(BatchTest, DelMoveCopyAndRdMeetReadOnlyFilesAsOnWindows) {
  WriteHostFile(OnC("C:\\app\\settings.ini"), "kept");
  WriteHostFile(OnC("C:\\app\\launch.exe"), "old launcher");
  WriteHostFile(OnC("C:\\app\\forced.ini"), "forced");
  WriteHostFile(OnC("C:\\src\\new.ini"), "new");
  WriteHostFile(OnC("C:\\tree\\locked\\deep.txt"), "deep");
  WriteHostFile(OnC("C:\\tree\\top.txt"), "top");
  for (const char* file : {"C:\\app\\settings.ini", "C:\\app\\launch.exe", "C:\\app\\forced.ini",
                           "C:\\tree\\locked\\deep.txt", "C:\\tree\\top.txt"}) {
    ASSERT_EQ(::chmod(OnC(file).c_str(), 0444), 0) << file;
  }
  const std::wstring lockedFolder = L"C:\\tree\\locked";
  ASSERT_TRUE(SetFileAttributesW(lockedFolder.c_str(), FILE_ATTRIBUTE_READONLY));
  WriteBatch(OnC("C:\\job.bat"), {
                                     "del \"C:\\app\\settings.ini\"",
                                     "copy /y \"C:\\src\\new.ini\" \"C:\\app\\settings.ini\"",
                                     "if errorlevel 1 copy /y \"C:\\src\\new.ini\" \"C:\\copy_failed.txt\"",
                                     "move /y \"C:\\src\\new.ini\" \"C:\\app\\launch.exe\"",
                                     "if errorlevel 1 copy /y \"C:\\src\\new.ini\" \"C:\\move_failed.txt\"",
                                     "move /y \"C:\\app\\launch.exe\" \"C:\\app\\launch.old\"",
                                     "del /f \"C:\\app\\forced.ini\"",
                                     "rd /s /q \"C:\\tree\"",
                                 });
  std::string output;
  EXPECT_EQ(RunInterpreter("C:\\job.bat", &output), 0) << output;  // the last commands succeed
  EXPECT_EQ(LinesStartingWith(output, "C:\\job.bat line"),
            (std::vector<std::string>{
                "C:\\job.bat line 1: C:\\app\\settings.ini - Access is denied.",
                "C:\\job.bat line 2: Access is denied. (copy to C:\\app\\settings.ini)",
                "C:\\job.bat line 4: Access is denied. (move to C:\\app\\launch.exe)",
            }))
      << output;
  EXPECT_EQ(ReadHostFile(OnC("C:\\app\\settings.ini")), "kept");
  EXPECT_TRUE(HostExists(OnC("C:\\copy_failed.txt")));
  EXPECT_TRUE(HostExists(OnC("C:\\move_failed.txt")));
  EXPECT_EQ(ReadHostFile(OnC("C:\\app\\launch.old")), "old launcher");  // renamed away, still read-only
  EXPECT_EQ(GetFileAttributesW(L"C:\\app\\launch.old") & FILE_ATTRIBUTE_READONLY,
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(HostExists(OnC("C:\\app\\forced.ini")));
  EXPECT_FALSE(HostExists(OnC("C:\\tree")));
}

TEST_F(BatchTest, OtherCommandsAreReportedWithTheirLineNumbersAndSkipped) {
  WriteHostFile(OnC("C:\\src\\a.txt"), "a");
  WriteBatch(OnC("C:\\job.bat"), {
                                     "@rem a remark",
                                     "xcopy \"C:\\src\" \"C:\\dst\"",
                                     ":label",
                                     "copy \"C:\\src\\a.txt\"+\"C:\\src\\a.txt\" \"C:\\dst.txt\"",
                                     "dir >\"C:\\list.txt\"",
                                     "ping -n 2 example.com",
                                     "echo on & copy /y \"C:\\src\\a.txt\" \"C:\\chained.txt\"",
                                     "",
                                     "copy /y \"C:\\src\\a.txt\" \"C:\\after.txt\"",
                                     "goto nowhere",
                                     "copy /y \"C:\\src\\a.txt\" \"C:\\never.txt\"",
                                 });
  std::string output;
  EXPECT_EQ(RunInterpreter("C:\\job.bat", &output), 0) << output;  // the last copy's ERRORLEVEL
  EXPECT_EQ(LinesStartingWith(output, "C:\\job.bat"),
            (std::vector<std::string>{
                "C:\\job.bat line 2: 'xcopy' is not recognized as an internal or external command, operable "
                "program or batch file.",
                "C:\\job.bat line 4: not supported here: copy \"C:\\src\\a.txt\"+\"C:\\src\\a.txt\" \"C:\\dst.txt\"",
                "C:\\job.bat line 5: redirection not supported here: >\"C:\\list.txt\"",
                "C:\\job.bat line 6: not supported here: ping -n 2 example.com",
                "C:\\job.bat line 7: not supported here: echo on & copy /y \"C:\\src\\a.txt\" \"C:\\chained.txt\"",
                "C:\\job.bat line 10: The system cannot find the batch label specified - nowhere",
            }))
      << output;
  EXPECT_TRUE(HostExists(OnC("C:\\after.txt")));  // the batch went on after each report
  EXPECT_FALSE(HostExists(OnC("C:\\dst.txt")));
  EXPECT_FALSE(HostExists(OnC("C:\\list.txt")));
  EXPECT_FALSE(HostExists(OnC("C:\\chained.txt")));
  EXPECT_FALSE(HostExists(OnC("C:\\never.txt")));  // a missing label ends the batch

  // An unknown command leaves ERRORLEVEL 9009, as cmd does.
  WriteBatch(OnC("C:\\unknown.bat"), {"frobnicate now", "if errorlevel 9010 goto end",
                                        "if errorlevel 9009 copy /y \"C:\\src\\a.txt\" \"C:\\9009.txt\"", ":end"});
  RunInterpreter("C:\\unknown.bat", &output);
  EXPECT_TRUE(HostExists(OnC("C:\\9009.txt"))) << output;
  // A batch file that is not there is told, without a line.
  output.clear();
  EXPECT_EQ(RunInterpreter("C:\\absent.bat", &output), 1);
  EXPECT_EQ(LinesStartingWith(output, "C:\\absent.bat: cannot be read").size(), 1u) << output;
}

TEST_F(BatchTest, DriveChangeAndCdSetTheDirectoryProgramsStartIn) {
  const std::string update = "C:\\Program Files (x86)\\ravlo\\update";
  testsupport::CopyStandin("launch.exe", OnC(update));
  ASSERT_EQ(::mkdir((Root() + "/drive_d").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((Root() + "/drive_d/work").c_str(), 0755), 0);
  // The interpreter starts in the test's own directory, on drive Z:.
  WriteBatch(OnC("C:\\job.bat"), {
                                     "C:",
                                     "cd " + update + "\\",  // unquoted, blanks and all
                                     "\"launch.exe\" first",   // found in the current directory
                                     "cd D:\\work",            // another drive: only its directory
                                     "\"launch.exe\" second",
                                     "D:",
                                     "\"" + update + "\\launch.exe\" third",
                                     "C:",
                                     "cd \\",
                                     "\"" + update + "\\launch.exe\" fourth",
                                     "cd /d D:\\",
                                     "\"" + update + "\\launch.exe\" fifth",
                                     "Q:",
                                     "cd C:\\nowhere",
                                     "\"C:\\nowhere\\launch.exe\"",
                                 });
  std::string output;
  // The last program was not found: ERRORLEVEL 3, the path's error.
  EXPECT_EQ(RunInterpreter("C:\\job.bat", &output), 3) << output;
  EXPECT_EQ(LinesStartingWith(output, "C:\\job.bat"),
            (std::vector<std::string>{
                "C:\\job.bat line 13: The system cannot find the drive specified.",
                "C:\\job.bat line 14: The system cannot find the path specified.",
                "C:\\job.bat line 15: The system cannot find the path specified. (C:\\nowhere\\launch.exe)",
            }))
      << output;

  // Each started and waited for: every record is there.
  const std::string starts = OnC(update + "\\launch.exe.starts");
  ASSERT_TRUE(batchtest::WaitForLines(starts, 5, 30000)) << ReadHostFile(starts);
  const std::vector<Json::Value> records = batchtest::JsonLines(starts);
  const struct {
    const char* argument;
    std::string directory;
  } expected[] = {{"first", update}, {"second", update}, {"third", "D:\\work"}, {"fourth", "C:\\"}, {"fifth", "D:\\"}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.argument);
    const Json::Value record = batchtest::RecordWithFirstArgument(records, e.argument);
    EXPECT_EQ(record["cwdWindows"].asString(), e.directory);
    EXPECT_EQ(record["show"].asInt(), 10);  // SW_SHOWDEFAULT: no start-up information from cmd
  }
}

TEST_F(BatchTest, PingWaitsOneSecondLessThanItsCountAndPauseReturnsAtOnce) {
  WriteBatch(OnC("C:\\wait.bat"), {"ping -n 3 127.0>nul", "pause", "ping -n 1 127.0.0.1", "ping localhost -n 1 >nul"});
  std::string output;
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(RunInterpreter("C:\\wait.bat", &output), 0) << output;
  const auto waited = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_TRUE(LinesStartingWith(output, "C:\\wait.bat").empty()) << output;
  EXPECT_EQ(LinesStartingWith(output, "Press any key to continue").size(), 1u) << output;

  WriteBatch(OnC("C:\\bad.bat"), {"ping -n 0 127.0>nul", "ping -n x 127.0>nul"});
  output.clear();
  RunInterpreter("C:\\bad.bat", &output);
  EXPECT_EQ(LinesStartingWith(output, "C:\\bad.bat"),
            (std::vector<std::string>{"C:\\bad.bat line 1: Bad value for option -n: 0",
                                      "C:\\bad.bat line 2: Bad value for option -n: x"}))
      << output;
}

TEST_F(BatchTest, TasklistAndFindSeeTheMachinesProcesses) {
  const std::string holder = testsupport::CopyStandin("ravlo.exe", OnC("C:\\app"), "holder.exe");
  testsupport::StandinProcess running;
  ASSERT_TRUE(running.Start(holder, {"--stay"}, "", true));
  const std::string pid = std::to_string(running.Pid());
  WriteHostFile(OnC("C:\\src\\a.txt"), "a");
  WriteBatch(OnC("C:\\list.bat"), {
                                      "tasklist /fi \"imagename eq holder.exe\" /nh",
                                      "tasklist /fi \"pid eq " + pid + "\"",
                                      "tasklist /fi \"imagename eq nothing.exe\"",
                                      "tasklist /fi \"imagename eq HOLDER.EXE\" | find /i \"holder.exe\">nul",
                                      "if errorlevel 1 copy /y \"C:\\src\\a.txt\" \"C:\\wrong.txt\"",
                                      "if not errorlevel 1 copy /y \"C:\\src\\a.txt\" \"C:\\found.txt\"",
                                      "tasklist | find \"HOLDER.EXE\"",
                                  });
  std::string output;
  EXPECT_EQ(RunInterpreter("C:\\list.bat", &output), 1) << output;  // the last find: case matters without /i
  const std::vector<std::string> rows = LinesStartingWith(output, "holder.exe ");
  ASSERT_EQ(rows.size(), 2u) << output;  // lines 1 and 2; line 4 went to nul
  for (const std::string& row : rows) EXPECT_NE(row.find(" " + pid + " "), std::string::npos) << row;
  EXPECT_EQ(LinesStartingWith(output, "Image Name").size(), 1u) << output;  // /nh drops the heading
  EXPECT_EQ(LinesStartingWith(output, "INFO: No tasks are running which match the specified criteria.").size(), 1u)
      << output;
  EXPECT_TRUE(HostExists(OnC("C:\\found.txt")));
  EXPECT_FALSE(HostExists(OnC("C:\\wrong.txt")));
  EXPECT_TRUE(LinesStartingWith(output, "C:\\list.bat").empty()) << output;
}

TEST_F(BatchTest, CodePage936TextInPathsAndReports) {
  WriteMachineJson("{\"ansiCodePage\": 936}");
  WriteHostFile(OnC("C:\\中文\\数据.txt"), "data");
  testsupport::CopyStandin("launch.exe", OnC("C:\\中文 目录"));
  WriteBatch(OnC("C:\\中文\\更新.bat"),
             {
                 "copy /y \"C:\\中文\\数据.txt\" \"C:\\中文 目录\\数据.txt\"",
                 "C:",
                 "cd C:\\中文 目录",
                 "\"C:\\中文 目录\\launch.exe\" 参数",
                 "rd /s /q \"C:\\不存在\"",
                 "del %0",
             },
             "GBK");
  std::string output;
  EXPECT_EQ(RunInterpreter("C:\\中文\\更新.bat", &output), 0) << output;
  EXPECT_EQ(ReadHostFile(OnC("C:\\中文 目录\\数据.txt")), "data");
  EXPECT_FALSE(HostExists(OnC("C:\\中文\\更新.bat")));
  EXPECT_EQ(LinesStartingWith(output, "C:\\中文\\更新.bat"),
            (std::vector<std::string>{
                "C:\\中文\\更新.bat line 5: The system cannot find the file specified. (C:\\不存在)",
                "C:\\中文\\更新.bat: The batch file cannot be found."}))
      << output;
  const std::string starts = OnC("C:\\中文 目录\\launch.exe.starts");
  ASSERT_TRUE(batchtest::WaitForLines(starts, 1, 30000));
  const Json::Value record = batchtest::RecordWithFirstArgument(batchtest::JsonLines(starts), "参数");
  EXPECT_EQ(record["cwdWindows"].asString(), "C:\\中文 目录");
}

}  // namespace

namespace {

// Lines as cmd reads them: up to a NUL, at most 8,191 characters, chained
// conditions in one pass.
const char kRdWithNul[] = "rd /s /q C:\\work\0 C:\\keep";

TEST_F(BatchTest, LinesEndAtANulAndLongOnesEndTheBatch) {
  WriteHostFile(OnC("C:\\src\\a.txt"), "a");
  WriteHostFile(OnC("C:\\work\\sub\\x.txt"), "x");
  WriteHostFile(OnC("C:\\keep\\y.txt"), "y");
  std::string chain;
  for (int i = 0; i < 400; i++) chain += "if errorlevel 0 ";
  WriteBatch(OnC("C:\\job.bat"), {
                                     std::string(kRdWithNul, sizeof kRdWithNul - 1),
                                     chain + "copy /y \"C:\\src\\a.txt\" \"C:\\chained.txt\"",
                                     std::string(8200, 'x'),
                                     "copy /y \"C:\\src\\a.txt\" \"C:\\after.txt\"",
                                 });
  std::string output;
  RunInterpreter("C:\\job.bat", &output);
  EXPECT_FALSE(HostExists(OnC("C:\\work")));       // the tree, and nothing after the NUL
  EXPECT_TRUE(HostExists(OnC("C:\\keep\\y.txt")));
  EXPECT_TRUE(HostExists(OnC("C:\\chained.txt")));
  EXPECT_FALSE(HostExists(OnC("C:\\after.txt")));  // the long line ended the batch
  EXPECT_EQ(LinesStartingWith(output, "C:\\job.bat"),
            (std::vector<std::string>{"C:\\job.bat line 3: The input line is too long."}))
      << output;
}

TEST_F(BatchTest, PathsTheWayWindowsTakesThem) {
  WriteHostFile(OnC("C:\\work\\a.txt"), "a on c");
  ASSERT_EQ(::mkdir((Root() + "/drive_d").c_str(), 0755), 0);
  WriteHostFile(Root() + "/drive_d/work/a.txt", "a on d");
  WriteHostFile(Root() + "/drive_d/tree/sub/x.txt", "x");
  ASSERT_EQ(::mkdir(OnC("C:\\work\\there").c_str(), 0755), 0);
  WriteBatch(OnC("C:\\job.bat"), {
                                     "copy /y \"C:\\work\\a.txt\" \"C:\\work\\newdir\\\"",
                                     "D:",
                                     "del \\work\\a.txt",
                                     "rd /s /q D:\\",
                                     "rd D:\\",
                                     "C:",
                                     "copy /y \"C:\\work\\a.txt\" \"D:\\kept.txt\"",
                                     "copy /y \"C:\\work\\a.txt\" \"C:\\work\\there\\\"",
                                 });
  std::string output;
  EXPECT_EQ(RunInterpreter("C:\\job.bat", &output), 0) << output;
  // No file takes the new folder's name.
  EXPECT_FALSE(HostExists(OnC("C:\\work\\newdir")));
  // The driveless path was on D:, the current drive.
  EXPECT_FALSE(HostExists(Root() + "/drive_d/work/a.txt"));
  EXPECT_EQ(ReadHostFile(OnC("C:\\work\\a.txt")), "a on c");
  // rd /s empties the root and cannot remove it: the drive stays.
  EXPECT_FALSE(HostExists(Root() + "/drive_d/tree"));
  EXPECT_EQ(ReadHostFile(Root() + "/drive_d/kept.txt"), "a on c");
  // A folder that is there, named with its trailing backslash, takes the file.
  EXPECT_EQ(ReadHostFile(OnC("C:\\work\\there\\a.txt")), "a on c");
  EXPECT_EQ(LinesStartingWith(output, "        "),
            (std::vector<std::string>{"        0 file(s) copied.", "        1 file(s) copied.",
                                      "        1 file(s) copied."}))
      << output;
  EXPECT_EQ(LinesStartingWith(output, "C:\\job.bat line"),
            (std::vector<std::string>{
                "C:\\job.bat line 1: The system cannot find the path specified. (copy to C:\\work\\newdir\\)",
                "C:\\job.bat line 4: D:\\ - Access is denied.",
                "C:\\job.bat line 5: Access is denied. (D:\\)",
            }))
      << output;
}

}  // namespace

namespace {

// cmd reads a batch a line at a time: every line afresh from the byte offset
// where the one before ended, so a batch changed while it runs runs the new
// text from there on; labels are searched from the goto onwards, then from
// the start. Unknown words stand for steps: their reports show which lines
// ran, in order.
TEST_F(BatchTest, ABatchIsReadALineAtATimeFromItsFile) {
  const std::string rewrite = "copy /y \"C:\\next.bat\" %0 >nul";
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> next;  // copied over the batch by its first line
    std::vector<std::string> reports;
    int exitCode;  // the final ERRORLEVEL, in the 8 bits of an exit status
  } cases[] = {
      {"appended lines run",
       {rewrite, "one"},
       {rewrite, "one", "appended", "goto added", "skipped", ":added", "after-label"},
       {"line 2: 'one'", "line 3: 'appended'", "line 7: 'after-label'"},
       9009 % 256},
      {"a file shorter than the offset ends the batch", {rewrite, "never"}, {"rem"}, {}, 0},
      // The new first line is longer: the offset now falls inside it.
      {"the new text is read from the old offset",
       {rewrite, "old"},
       {"rem" + std::string(rewrite.size() + 2 - 3, ' ') + "inside", "second"},
       {"line 2: 'inside'", "line 3: 'second'"},
       9009 % 256},
      {"del %0 ends the batch at the next line", {"del %0", "never"}, {}, {": The batch file cannot be found."}, 0},
      // The first :dup after a goto wins; none after it: the search wraps.
      {"goto forward, to the nearest label, wrapping",
       {"goto forward", ":dup", "wrapped", "goto :eof", ":forward", "forward", "goto dup", ":DUP", "nearest",
        "goto dup", "never"},
       {},
       {"line 6: 'forward'", "line 9: 'nearest'", "line 3: 'wrapped'"},
       9009 % 256},
      {"a label only before the goto is found by wrapping",
       {"goto later", ":back", "back", "goto :eof", ":later", "goto back", "never"},
       {},
       {"line 3: 'back'"},
       9009 % 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBatch(OnC("C:\\job.bat"), c.lines);
    if (!c.next.empty()) WriteBatch(OnC("C:\\next.bat"), c.next);
    std::string output;
    EXPECT_EQ(RunInterpreter("C:\\job.bat", &output), c.exitCode) << output;
    std::vector<std::string> reports;
    for (const std::string& line : LinesStartingWith(output, "C:\\job.bat")) {
      const std::string text = line.substr(std::string("C:\\job.bat").size());
      const size_t begin = text[0] == ' ' ? 1 : 0;
      const size_t end = text.find(" is not recognized");
      reports.push_back(text.substr(begin, end == std::string::npos ? end : end - begin));
    }
    EXPECT_EQ(reports, c.reports) << output;
  }

  // Started by a relative name, the batch is read again after a cd.
  WriteBatch(OnC("C:\\work\\rel.bat"), {"cd \\", "after-cd"});
  char* own = ::getcwd(nullptr, 0);
  ASSERT_NE(own, nullptr);
  ASSERT_EQ(::chdir(OnC("C:\\work").c_str()), 0);
  std::string output;
  RunInterpreter("rel.bat", &output);
  EXPECT_EQ(::chdir(own), 0);
  ::free(own);
  EXPECT_EQ(LinesStartingWith(output, "rel.bat"),
            (std::vector<std::string>{"rel.bat line 2: 'after-cd' is not recognized as an internal or external "
                                      "command, operable program or batch file."}))
      << output;
}

}  // namespace
