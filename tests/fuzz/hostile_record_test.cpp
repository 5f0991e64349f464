// An install record with keys before its first section header.
#include <list>
#include <string>

#include <gtest/gtest.h>

#include "IniDataFile.h"
#include "hostile_input.h"
#include "log_lines.h"
#include "machine_root.h"

namespace {

const wchar_t Section[] = L"A7C3E915-2B6D-4F80-9D14-6E5B0C8F2A37";

class HostileRecordTest : public testsupport::MachineRootTest {};

TEST_F(HostileRecordTest, KeysOutsideAnySectionAreLeftOutAndTheRecordStaysSaveable) {
  testsupport::WriteHostFile(DriveC() + "/work/RavloInstall.dat",
                             hostile::Regression("install_record/key-named-like-the-section.dat") +
                                 "other=2\n[Other]\na=b\n");
  IniDataFile record;
  record.SetSection(Section);
  ASSERT_TRUE(record.LoadIni(L"C:\\work\\RavloInstall.dat"));
  EXPECT_TRUE(record.GetSectionEntries(Section).empty());
  EXPECT_TRUE(record.GetSectionEntries(L"other").empty());
  EXPECT_EQ(record.GetSectionEntries(L"Other"), std::list<std::wstring>{L"a=b"});

  record.SetValue(L"C:\\Users\\Public\\Desktop\\Vantorix.lnk", L"LNK");
  ASSERT_TRUE(record.SaveIni(L"C:\\work\\RavloInstall.dat"));
  EXPECT_EQ(testsupport::Lines(testsupport::ReadHostFile(DriveC() + "/work/RavloInstall.dat")),
            (std::vector<std::string>{"[Other]", "a=b", "[A7C3E915-2B6D-4F80-9D14-6E5B0C8F2A37]",
                                      "C:\\Users\\Public\\Desktop\\Vantorix.lnk=LNK"}));

  // And again, as the next install does.
  IniDataFile next;
  next.SetSection(Section);
  ASSERT_TRUE(next.LoadIni(L"C:\\work\\RavloInstall.dat"));
  next.SetValue(L"tools/setup.exe;/uninstall", L"EXECUTE");
  EXPECT_TRUE(next.SaveIni(L"C:\\work\\RavloInstall.dat"));
  EXPECT_EQ(next.GetSectionEntries(Section),
            (std::list<std::wstring>{L"C:\\Users\\Public\\Desktop\\Vantorix.lnk=LNK",
                                     L"tools/setup.exe;/uninstall=EXECUTE"}));
}

}  // namespace
