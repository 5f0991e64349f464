// machine.json with values of the wrong type or out of range: each is
// ignored (the real value or the default stands) and named once on the
// error output.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostile_input.h"
#include "machine.h"
#include "machine_root.h"
#include <iphlpapi.h>
#include <windows.h>

namespace {

class HostileMachineTest : public testsupport::MachineRootTest {};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(HostileMachineTest, WrongValuesAreIgnoredAndNamedOnce) {
  const win32::MachineSettings defaults;
  struct Case {
    const char* file;
    const char* named;  // in the error output
    std::function<void(const win32::MachineSettings&)> check;
  } cases[] = {
      {"adapter-not-an-object.json", "adapters[0]",
       [](const win32::MachineSettings& s) {
         ASSERT_TRUE(s.adapters.has_value());
         EXPECT_TRUE(s.adapters->empty());
       }},
      {"negative-code-page.json", "ansiCodePage",
       [&](const win32::MachineSettings& s) { EXPECT_EQ(s.ansiCodePage, defaults.ansiCodePage); }},
      {"negative-disk-free.json", "diskFree.C",
       [](const win32::MachineSettings& s) { EXPECT_TRUE(s.diskFree.empty()); }},
      {"adapter-type-beyond-int.json", "adapters[0].type",
       [](const win32::MachineSettings& s) {
         ASSERT_TRUE(s.adapters.has_value());
         ASSERT_EQ(s.adapters->size(), 1u);
         EXPECT_EQ((*s.adapters)[0].type, 6) << "the default type";
       }},
      {"screen-beyond-int.json", "screen",
       [](const win32::MachineSettings& s) { EXPECT_FALSE(s.screen.has_value()); }},
      {"nested-1200-arrays.json", "does not parse",
       [&](const win32::MachineSettings& s) {
         EXPECT_EQ(s.ansiCodePage, defaults.ansiCodePage);
         EXPECT_FALSE(s.adapters.has_value());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteMachineJson(hostile::Regression(std::string("machine_json/") + c.file));
    testing::internal::CaptureStderr();
    win32::MachineSettings first = win32::CurrentMachineSettings();
    win32::CurrentMachineSettings();
    const std::string said = testing::internal::GetCapturedStderr();
    c.check(first);
    EXPECT_EQ(Count(said, "\n"), 1u) << said;
    EXPECT_NE(said.find(c.named), std::string::npos) << said;
  }
}

TEST_F(HostileMachineTest, GoodValuesBesideBadOnesStillCount) {
  WriteMachineJson(R"({"ansiCodePage": 936, "screen": [0, 1080], "network": "yes",
      "diskFree": {"C": 5, "D": 1.5}, "adapters": [7, {"type": 71, "mac": 3}], "browseFolder": 1, "hostBrowser": 1})");
  testing::internal::CaptureStderr();
  win32::MachineSettings s = win32::CurrentMachineSettings();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(s.ansiCodePage, 936u);
  EXPECT_FALSE(s.screen.has_value());
  EXPECT_FALSE(s.network.has_value());
  EXPECT_EQ(s.diskFree, (std::map<char, uint64_t>{{'C', 5}}));
  ASSERT_TRUE(s.adapters.has_value());
  ASSERT_EQ(s.adapters->size(), 1u);
  EXPECT_EQ((*s.adapters)[0].type, 71);
  EXPECT_TRUE((*s.adapters)[0].mac.empty());
  EXPECT_TRUE(s.browseFolder.empty());
  EXPECT_FALSE(s.hostBrowser);
  for (const char* key :
       {"screen", "network", "diskFree.D", "adapters[0]", "adapters[1].mac", "browseFolder", "hostBrowser"}) {
    EXPECT_NE(said.find(key), std::string::npos) << key << " in " << said;
  }
  EXPECT_EQ(said.find("ansiCodePage"), std::string::npos) << said;
}

TEST_F(HostileMachineTest, AdapterWithoutMacHasNoAddress) {
  WriteMachineJson(hostile::Regression("machine_json/adapter-without-mac.json"));
  ULONG size = 0;
  ASSERT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  std::vector<unsigned char> buffer(size);
  auto* info = reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data());
  ASSERT_EQ(GetAdaptersInfo(info, &size), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(info->AddressLength, 0u);
  EXPECT_EQ(info->Type, 6u);
  EXPECT_EQ(info->Next, nullptr);
}

}  // namespace
