// Moving the extracted files into place, and removing an earlier
// installation as its record lists it (run here without a thread-UI
// control: the steps then block until their worker is done).
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "Log.h"
#include "log_lines.h"
#include "MxInstallThreadWorker.h"
#include "PreviousInstallRemover.h"
#include "ThreadUIControlHolder.h"
#include "machine_root.h"
#include "test_files.h"
#include <windows.h>

namespace {

using enginetest::HostFileExists;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

// The uninstall key under HKLM is named after the same GUID as the record's section, and a
// completed removal deletes it.
const wchar_t* const UninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{A7C3E915-2B6D-4F80-9D14-6E5B0C8F2A37}";

class RemovalTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    SetLogFile("C:\\removal-test.log");
    DriveC();
  }
  std::vector<std::string> LogMessages() {
    return testsupport::LogMessages(ReadHostFile(DriveC() + "/removal-test.log"));
  }
  void CreateUninstallEntry() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, UninstallKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const wchar_t location[] = L"C:\\old\\";
    RegSetValueExW(key, L"InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(location), sizeof location);
    HKEY sub = nullptr;
    RegCreateKeyExW(key, L"Sub\\Deeper", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr);
    RegCloseKey(sub);
    RegCloseKey(key);
  }
  // The key exists exactly when it opens for reading.
  bool UninstallEntryExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, UninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
      return false;
    RegCloseKey(key);
    return true;
  }
};

// The package tree is merged into the installed tree. Packaged files overwrite same-named ones,
// nested and empty folders are created, files the package lacks stay, and the moved files leave
// the source folder.
TEST_F(RemovalTest, MovedFilesReplaceTheInstalledOnes) {
  std::string source = DriveC() + "/work/pkg";
  std::string target = DriveC() + "/app";
  WriteHostFile(source + "/ravlo.exe", "new main");
  WriteHostFile(source + "/a/b/c/deep.txt", "deep");
  WriteHostFile(source + "/说明.txt", "new notes");
  ::mkdir((source + "/empty").c_str(), 0755);
  WriteHostFile(target + "/ravlo.exe", "old main");
  WriteHostFile(target + "/说明.txt", "old notes");
  WriteHostFile(target + "/kept.txt", "not in the package");

  // Both directories are given with a trailing backslash.
  MxPackageUnzipWorker::MoveExtractedFiles(L"C:\\work\\pkg\\", L"C:\\app\\", L"C:\\work\\install.leftovers");

  EXPECT_EQ(ReadHostFile(target + "/ravlo.exe"), "new main");
  EXPECT_EQ(ReadHostFile(target + "/说明.txt"), "new notes");
  EXPECT_EQ(ReadHostFile(target + "/a/b/c/deep.txt"), "deep");
  EXPECT_EQ(ReadHostFile(target + "/kept.txt"), "not in the package");
  EXPECT_TRUE(HostFileExists(target + "/empty"));
  EXPECT_FALSE(HostFileExists(source + "/ravlo.exe"));
  EXPECT_FALSE(HostFileExists(source + "/说明.txt"));
}

// Without a record LoadIni accepts, RemovePreviousInstall returns 1 and touches nothing. The key,
// the old folder, the listed shortcut and the record file all stay, and only the rejected record
// is logged.
TEST_F(RemovalTest, WithoutReadableRecordNothingIsRemoved) {
  struct Case {
    const char* name;
    const char* record;  // null: no record file
    std::vector<std::string> log;
  } cases[] = {
      {"no record", nullptr, {}},
      {"record the reader rejects",
       "[A7C3E915-2B6D-4F80-9D14-6E5B0C8F2A37]\nC:\\Users\\Public\\Desktop\\App.lnk=LNK\njust words\n",
       {"failed to read ini files: C:\\work\\RavloInstall.dat \xa1\xa3"}},
  };
  // Each pass recreates the key and files and empties the log, so a pass compares only its own
  // messages. "no record" runs first because nothing deletes the record file between passes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateUninstallEntry();
    WriteHostFile(DriveC() + "/old/ravlo.exe", "old");
    WriteHostFile(DriveC() + "/Users/Public/Desktop/App.lnk", "link");
    WriteHostFile(DriveC() + "/removal-test.log", "");
    if (c.record)
      WriteHostFile(DriveC() + "/work/RavloInstall.dat", c.record);
    PreviousInstallRemover remover(L"C:\\old\\", L"C:\\work\\RavloInstall.dat");
    EXPECT_EQ(remover.RemovePreviousInstall(), 1);
    EXPECT_TRUE(UninstallEntryExists());
    EXPECT_TRUE(HostFileExists(DriveC() + "/old/ravlo.exe"));
    EXPECT_TRUE(HostFileExists(DriveC() + "/Users/Public/Desktop/App.lnk"));
    // The record file is kept when removal is abandoned.
    EXPECT_EQ(HostFileExists(DriveC() + "/work/RavloInstall.dat"), c.record != nullptr);
    EXPECT_EQ(LogMessages(), c.log);
  }
}

// An EXECUTE value, matched in any case, is "program;parameters". Exactly two ';' parts are
// required: "setup.exe" and "a;b;c" each log "wrong param", while the missing program logs
// nothing. A relative program resolves against the install folder: C:\old\..\keep\setup.exe runs
// in C:\keep. LNK lines delete the named file, and an absent one is not an error. After that, the
// key, the install folder and the record are removed, and the call returns 0.
TEST_F(RemovalTest, UndoesWhatTheRecordLists) {
  CreateUninstallEntry();
  enginetest::CopyHostFile(enginetest::StandinPath("unins.exe"), DriveC() + "/old/tool/cleanup.exe");
  enginetest::CopyHostFile(enginetest::StandinPath("unins.exe"), DriveC() + "/keep/setup.exe");
  WriteHostFile(DriveC() + "/old/a/b/c/deep.txt", "deep");
  WriteHostFile(DriveC() + "/Users/Public/Desktop/App.lnk", "link");
  WriteHostFile(DriveC() + "/work/RavloInstall.dat",
                "[A7C3E915-2B6D-4F80-9D14-6E5B0C8F2A37]\n"
                "setup.exe=EXECUTE\n"                           // no parameter part
                "a;b;c=EXECUTE\n"                               // three parts
                "missing.exe;/x=EXECUTE\n"                      // no such program
                "../keep/setup.exe;=execute\n"                  // lower case, empty parameters
                "C:\\Users\\Public\\Desktop\\App.lnk=LNK\n"
                "C:\\Users\\Public\\Desktop\\Gone.lnk=LNK\n"
                "[other]\n"
                "tool/cleanup.exe;/never=EXECUTE\n");
  PreviousInstallRemover remover(L"C:\\old\\", L"C:\\work\\RavloInstall.dat");
  EXPECT_EQ(remover.RemovePreviousInstall(), 0);

  // The started program writes its .starts record from its own process, so the test waits for the
  // file.
  EXPECT_TRUE(enginetest::WaitForFile(DriveC() + "/keep/setup.exe.starts", 20000));
  Json::Value started;
  Json::Reader reader;
  ASSERT_TRUE(reader.parse(ReadHostFile(DriveC() + "/keep/setup.exe.starts"), started));
  // Empty parameters after the ';' give no arguments, and the working directory is the program's
  // own folder.
  EXPECT_EQ(started["args"].size(), 0u);
  EXPECT_EQ(started["cwdWindows"].asString(), "C:\\keep");

  EXPECT_FALSE(HostFileExists(DriveC() + "/Users/Public/Desktop/App.lnk"));
  EXPECT_FALSE(UninstallEntryExists());
  EXPECT_FALSE(HostFileExists(DriveC() + "/old"));
  EXPECT_FALSE(HostFileExists(DriveC() + "/work/RavloInstall.dat"));
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"start to run external execute.",
                                                     "wrong param in run external execute .",
                                                     "wrong param in run external execute .",
                                                     "run external execute complete."}));
}

TEST_F(RemovalTest, InstallDirectoryAlreadyGone) {
  CreateUninstallEntry();
  WriteHostFile(DriveC() + "/work/RavloInstall.dat", "[A7C3E915-2B6D-4F80-9D14-6E5B0C8F2A37]\n");
  PreviousInstallRemover remover(L"C:\\old\\", L"C:\\work\\RavloInstall.dat");
  EXPECT_EQ(remover.RemovePreviousInstall(), 0);
  // The deletion worker's result is read from the shared holder after the call returns, because
  // the step has already finished by then.
  EXPECT_EQ(GetThreadUIControlHolder()->result.load(), 8) << "the deletion worker found nothing";
  EXPECT_FALSE(UninstallEntryExists());
  EXPECT_FALSE(HostFileExists(DriveC() + "/work/RavloInstall.dat"));
}

}  // namespace

namespace {

// Reuses RemovalTest's log file and helpers.
class WorkerTest : public RemovalTest {};

// Every worker given a missing input returns 8: a download with an empty URL, a download into a
// missing folder, an unzip of a missing package, an unzip into a missing target, and a deletion of
// a missing folder.
TEST_F(WorkerTest, WorkersReportWhatIsMissing) {
  WriteHostFile(DriveC() + "/work/pkg.7z", "not read");
  ::mkdir((DriveC() + "/app").c_str(), 0755);
  {
    // The download log line names the package's folder with a trailing backslash.
    MxPackageDownloadWorker worker("", "C:\\work\\pkg.7z");
    EXPECT_EQ(RunWorkerAndWait(worker), 8);
  }
  {
    MxPackageDownloadWorker worker("http://127.0.0.1:1/pkg.7z", "C:\\nowhere\\pkg.7z");
    EXPECT_EQ(RunWorkerAndWait(worker), 8);
  }
  {
    MxPackageUnzipWorker worker("C:\\work\\missing.7z", "C:\\app\\");
    EXPECT_EQ(RunWorkerAndWait(worker), 8);
  }
  {
    MxPackageUnzipWorker worker("C:\\work\\pkg.7z", "C:\\nowhere\\");
    EXPECT_EQ(RunWorkerAndWait(worker), 8);
  }
  // An unzip with a missing target creates no extraction folder beside the package.
  EXPECT_FALSE(HostFileExists(DriveC() + "/work/pkg")) << "no extraction directory without a target";
  {
    // The missing-folder deletion returns 8 but adds no line of its own: the four expected
    // messages come from the other workers.
    MxInstallDeleteDirsWorker worker(L"C:\\nowhere\\");
    EXPECT_EQ(RunWorkerAndWait(worker), 8);
  }
  // The download worker signals before it logs, so its line may come after
  // the next worker's, or after the last wait has ended: await it, then
  // compare without order.
  for (const char* line : {"download worker: C:\\work\\ .", "download worker: C:\\nowhere\\ ."})
    EXPECT_TRUE(enginetest::WaitForFileText(DriveC() + "/removal-test.log", line, 20000)) << line;
  // The lines are sorted so the comparison does not depend on the order in which the workers
  // logged.
  std::vector<std::string> messages = LogMessages();
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "download directory is not exists in download worker: C:\\nowhere\\ .",
                          "download directory is not exists in download worker: C:\\work\\ .",
                          "download package is not exists: C:\\work\\missing.7z .",
                          "extract directory is not exists: C:\\nowhere\\ .",
                      }));
}

// The worker deletes nested files, non-ASCII names and empty folders, then the root itself, and
// returns 0.
TEST_F(WorkerTest, DeletionEmptiesTheTreeAndRemovesIt) {
  WriteHostFile(DriveC() + "/old/a/b/c/deep.txt", "deep");
  WriteHostFile(DriveC() + "/old/a/top.txt", "top");
  WriteHostFile(DriveC() + "/old/说明.txt", "notes");
  ::mkdir((DriveC() + "/old/empty").c_str(), 0755);
  MxInstallDeleteDirsWorker worker(L"C:\\old\\");
  EXPECT_EQ(RunWorkerAndWait(worker), 0);
  EXPECT_FALSE(HostFileExists(DriveC() + "/old"));
}

}  // namespace
