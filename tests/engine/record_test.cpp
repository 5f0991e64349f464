// The install record file: what is written, what reads back, what is refused.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IniDataFile.h"
#include "Log.h"
#include "log_lines.h"
#include "machine_root.h"
#include "test_files.h"

namespace {

using enginetest::HostFileExists;
using testsupport::Lines;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

// Fixture that points the log at C:\record-test.log on the machine root, so each test can read
// back what IniDataFile logged through LogMessages.
class InstallRecordTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    SetLogFile("C:\\record-test.log");
    DriveC();
  }
  // Reads the host copy of the log file named in SetUp, which sits at DriveC() +
  // "/record-test.log", and splits it into messages.
  std::vector<std::string> LogMessages() {
    return testsupport::LogMessages(ReadHostFile(DriveC() + "/record-test.log"));
  }
};

// A second SetValue on an existing key replaces its value in place. Keys are written whole, with
// ';', '/', spaces and non-ASCII characters kept as they are, one key=value line under its
// [section] header.
TEST_F(InstallRecordTest, WritesKeysWholeAndReadsThemBack) {
  IniDataFile record;
  // Asking for a section of an empty record gives an empty list, not a failure.
  EXPECT_TRUE(record.GetSectionEntries(L"A7C3E915-2B6D-4F80-9D14-6E5B0C8F2A37").empty());
  record.SetSection(L"A7C3E915-2B6D-4F80-9D14-6E5B0C8F2A37");
  record.SetValue(L"tools/cleanup.exe;/uninstall", L"EXECUTE");
  record.SetValue(L"C:\\Users\\Public\\Desktop\\Vantorix.lnk", L"EXECUTE");
  record.SetValue(L"C:\\Users\\Public\\Desktop\\极速器 2.0.lnk", L"LNK");
  // The key keeps its first position: the expected order below is cleanup, Vantorix, 极速器, with
  // Vantorix now carrying LNK.
  record.SetValue(L"C:\\Users\\Public\\Desktop\\Vantorix.lnk", L"LNK");  // replaces, no second line
  // Saved into a work directory that does not exist yet.
  ASSERT_TRUE(record.SaveIni(L"C:\\Program Files (x86)\\Common Files\\ravlo\\RavloInstall.dat"));

  // The host file of a C: path is DriveC() followed by the rest of the path, with '/' in place of
  // '\'.
  std::string path = DriveC() + "/Program Files (x86)/Common Files/ravlo/RavloInstall.dat";
  EXPECT_EQ(Lines(ReadHostFile(path)), (std::vector<std::string>{
                                           "[A7C3E915-2B6D-4F80-9D14-6E5B0C8F2A37]",
                                           "tools/cleanup.exe;/uninstall=EXECUTE",
                                           "C:\\Users\\Public\\Desktop\\Vantorix.lnk=LNK",
                                           "C:\\Users\\Public\\Desktop\\极速器 2.0.lnk=LNK",
                                       }));

  // A fresh object, so the read-back checks only what LoadIni parses from disk.
  IniDataFile loaded;
  ASSERT_TRUE(loaded.LoadIni(L"C:\\Program Files (x86)\\Common Files\\ravlo\\RavloInstall.dat"));
  // Each entry comes back as its whole "key=value" line, in file order.
  std::list<std::wstring> entries = loaded.GetSectionEntries(L"A7C3E915-2B6D-4F80-9D14-6E5B0C8F2A37");
  EXPECT_EQ(std::vector<std::wstring>(entries.begin(), entries.end()),
            (std::vector<std::wstring>{L"tools/cleanup.exe;/uninstall=EXECUTE",
                                       L"C:\\Users\\Public\\Desktop\\Vantorix.lnk=LNK",
                                       L"C:\\Users\\Public\\Desktop\\极速器 2.0.lnk=LNK"}));
  EXPECT_TRUE(loaded.GetSectionEntries(L"other").empty());
  // Neither a successful save nor a successful load writes a log line.
  EXPECT_TRUE(LogMessages().empty());
}

// Each malformed file must make LoadIni fail and leave the tree of the earlier good load
// unchanged. The bad file's lines before the fault, such as its "k=v", are not merged into section
// S.
TEST_F(InstallRecordTest, RefusesWhatTheReaderRejectsAndKeepsItsTree) {
  struct Case {
    const char* name;
    const char* content;
  } cases[] = {
      {"line without =", "[S]\nk=v\njust words\n"},
      {"key twice in a section", "[S]\nk=v\nk=w\n"},
      {"unterminated section", "[S\nk=v\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are rewritten and the IniDataFile is new on every pass, so each case starts from
    // the same good state.
    WriteHostFile(DriveC() + "/good.dat", "[S]\nkept=LNK\n");
    WriteHostFile(DriveC() + "/bad.dat", c.content);
    IniDataFile record;
    ASSERT_TRUE(record.LoadIni(L"C:\\good.dat"));
    EXPECT_FALSE(record.LoadIni(L"C:\\bad.dat"));
    std::list<std::wstring> entries = record.GetSectionEntries(L"S");
    EXPECT_EQ(std::vector<std::wstring>(entries.begin(), entries.end()), std::vector<std::wstring>{L"kept=LNK"});
  }
  // "failed to read ini files: %s " and the ideographic full stop in GBK.
  std::vector<std::string> messages = LogMessages();
  // There is one log line per failed load across the three cases, and the good loads add none.
  ASSERT_EQ(messages.size(), 3u);
  for (const std::string& message : messages)
    EXPECT_EQ(message, "failed to read ini files: C:\\bad.dat \xa1\xa3");
}

// A missing record makes LoadIni fail silently and keeps the entries already held in memory. A
// save to drive Q:, which the machine root does not have, fails and is logged.
TEST_F(InstallRecordTest, MissingFileAndUnwritablePath) {
  IniDataFile record;
  record.SetSection(L"S");
  record.SetValue(L"a.lnk", L"LNK");
  EXPECT_FALSE(record.LoadIni(L"C:\\missing\\RavloInstall.dat"));
  EXPECT_EQ(record.GetSectionEntries(L"S").size(), 1u);
  EXPECT_TRUE(LogMessages().empty()) << "a missing record is not logged";

  EXPECT_FALSE(record.SaveIni(L"Q:\\ravlo\\RavloInstall.dat"));
  std::vector<std::string> messages = LogMessages();
  ASSERT_FALSE(messages.empty());
  // The save failure is the last line, and it has no trailing suffix after the path, unlike the
  // read failure.
  EXPECT_EQ(messages.back(), "failed to save ini files: Q:\\ravlo\\RavloInstall.dat");
}

}  // namespace
