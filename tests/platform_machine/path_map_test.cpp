#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "host_text.h"
#include "machine_root.h"
#include "path_map.h"
#include "win32_error.h"

namespace {

class PathMapTest : public testsupport::MachineRootTest {};

TEST_F(PathMapTest, MapsDrivesAndSeparators) {
  const std::string c = Root() + "/drive_c";
  struct Case {
    std::wstring windows;
    std::string host;
  } cases[] = {
      {L"C:\\", c},
      {L"c:\\Program Files (x86)\\ravlo\\a.txt", c + "/Program Files (x86)/ravlo/a.txt"},
      {L"C:/mixed\\seps/x", c + "/mixed/seps/x"},
      {L"C:\\a\\.\\b\\..\\c\\", c + "/a/c"},
      {L"C:\\..\\..\\escape", c + "/escape"},
      {L"Z:\\usr\\lib", "/usr/lib"},
      {L"rel\\dir\\f", std::filesystem::current_path().string() + "/rel/dir/f"},
  };
  for (const auto& tc : cases) {
    std::string host;
    ASSERT_TRUE(win32::MapToHostPath(tc.windows, &host)) << win32::HostUtf8(tc.windows);
    EXPECT_EQ(host, tc.host) << win32::HostUtf8(tc.windows);
  }
}

TEST_F(PathMapTest, OtherDrivesExistOnlyWithTheirDirectory) {
  std::string host;
  unsigned error = 0;
  EXPECT_FALSE(win32::MapToHostPath(L"D:\\data", &host, &error));
  EXPECT_EQ(error, static_cast<unsigned>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(win32::MapToHostPath(L"\\\\server\\share", &host, &error));
  ASSERT_EQ(::mkdir((Root() + "/drive_d").c_str(), 0755), 0);
  ASSERT_TRUE(win32::MapToHostPath(L"d:\\data", &host));
  EXPECT_EQ(host, Root() + "/drive_d/data");
}

TEST_F(PathMapTest, WindowsPathOfHostRoundTrips) {
  EXPECT_EQ(win32::WindowsPathOfHost(Root() + "/drive_c/a/b"), L"C:\\a\\b");
  EXPECT_EQ(win32::WindowsPathOfHost("/usr/lib/x"), L"Z:\\usr\\lib\\x");
  std::wstring rootAsZ = L"Z:" + win32::WideFromHostUtf8(Root());
  for (auto& ch : rootAsZ) {
    if (ch == L'/') ch = L'\\';
  }
  EXPECT_EQ(win32::WindowsPathOfHost(Root() + "/drive_cc/x"), rootAsZ + L"\\drive_cc\\x");
}

TEST_F(PathMapTest, HostTextJoinsSurrogatePairs) {
  const std::wstring pair = {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
  EXPECT_EQ(win32::HostUtf8(L"a" + pair), "a\xF0\x9F\x98\x80");
  EXPECT_EQ(win32::HostUtf8(std::wstring(1, static_cast<wchar_t>(0xD83D))), "\xEF\xBF\xBD");
  EXPECT_EQ(win32::WideFromHostUtf8("\xE4\xB8\xAD"), L"\x4E2D");
  EXPECT_EQ(win32::WideFromHostUtf8("a\xFF"), L"a\xFFFD");
}

}  // namespace
