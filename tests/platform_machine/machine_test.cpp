#include "machine.h"
#include "machine_root.h"

namespace {

class MachineSettingsTest : public testsupport::MachineRootTest {};

TEST_F(MachineSettingsTest, DefaultsWithoutFile) {
  win32::MachineSettings s = win32::CurrentMachineSettings();
  EXPECT_FALSE(s.network.has_value());
  EXPECT_EQ(s.ansiCodePage, 936u);  // Simplified Chinese Windows
  EXPECT_EQ(s.oemCodePage, 0u);     // none named: follows the ANSI page
  EXPECT_TRUE(s.diskFree.empty());
  EXPECT_FALSE(s.adapters.has_value());
}

TEST_F(MachineSettingsTest, ReadsEveryKeyAndFollowsRewrites) {
  WriteMachineJson(R"({"network": false, "ansiCodePage": 936, "diskFree": {"c": 1073741824},
      "adapters": [{"type": 71, "mac": "00-1A-2B-3C-4D-5E"}], "screen": [1280, 1024]})");
  win32::MachineSettings s = win32::CurrentMachineSettings();
  ASSERT_TRUE(s.network.has_value());
  EXPECT_FALSE(*s.network);
  EXPECT_EQ(s.ansiCodePage, 936u);
  EXPECT_EQ(s.diskFree.at('C'), 1073741824u);
  ASSERT_TRUE(s.adapters.has_value());
  ASSERT_EQ(s.adapters->size(), 1u);
  EXPECT_EQ((*s.adapters)[0].type, 71);
  EXPECT_EQ((*s.adapters)[0].mac, (std::vector<uint8_t>{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
  EXPECT_EQ(s.screen, std::make_pair(1280, 1024));

  WriteMachineJson(R"({"ansiCodePage": 1252, "padding": "changes the size"})");
  EXPECT_EQ(win32::CurrentMachineSettings().ansiCodePage, 1252u);
  WriteMachineJson("not json");
  EXPECT_EQ(win32::CurrentMachineSettings().ansiCodePage, 936u);
}

}  // namespace
