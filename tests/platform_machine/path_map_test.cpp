#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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

// "\\?\X:\..." maps as written: only "\" separates, nothing is resolved or
// trimmed, and no MAX_PATH; what the file system refuses is refused.
TEST_F(PathMapTest, VerbatimPathsMapAsWritten) {
  const std::string c = Root() + "/drive_c";
  ASSERT_TRUE(std::filesystem::create_directories(c + "/dir"));
  const std::wstring deep = L"\\\\?\\C:\\dir\\" + std::wstring(250, L'a') + L"\\" + std::wstring(250, L'b');
  struct Case {
    const char* what;
    std::wstring windows;
    std::string host;        // empty: refused
    unsigned error;
  } cases[] = {
      {"drive root", L"\\\\?\\C:\\", c, 0},
      {"lower-case drive", L"\\\\?\\c:\\dir\\x.txt", c + "/dir/x.txt", 0},
      {"trailing backslash names the folder", L"\\\\?\\C:\\dir\\", c + "/dir", 0},
      {"trailing dot and blank kept", L"\\\\?\\C:\\dir\\name. ", c + "/dir/name. ", 0},
      {"device name is a name", L"\\\\?\\C:\\dir\\CON", c + "/dir/CON", 0},
      {"past MAX_PATH", deep, c + "/dir/" + std::string(250, 'a') + "/" + std::string(250, 'b'), 0},
      {"slash is part of a name", L"\\\\?\\C:\\dir\\a/b", "", ERROR_INVALID_NAME},
      {"dot is a name", L"\\\\?\\C:\\dir\\.\\x", "", ERROR_INVALID_NAME},
      {"dot-dot is a name", L"\\\\?\\C:\\dir\\..\\x", "", ERROR_INVALID_NAME},
      {"empty name", L"\\\\?\\C:\\dir\\\\x", "", ERROR_INVALID_NAME},
      {"forbidden character", L"\\\\?\\C:\\dir\\a?b", "", ERROR_INVALID_NAME},
      {"name of 256 characters", L"\\\\?\\C:\\dir\\" + std::wstring(256, L'n'), "", ERROR_INVALID_NAME},
      {"bad name below a missing folder", L"\\\\?\\C:\\missing\\a?b", "", ERROR_PATH_NOT_FOUND},
      {"missing drive", L"\\\\?\\Q:\\x", "", ERROR_PATH_NOT_FOUND},
      {"UNC", L"\\\\?\\UNC\\server\\share\\x", "", ERROR_BAD_PATHNAME},
      {"volume", L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\x", "", ERROR_BAD_PATHNAME},
      {"global root", L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\x", "", ERROR_BAD_PATHNAME},
      {"drive without backslash", L"\\\\?\\C:x", "", ERROR_BAD_PATHNAME},
      {"relative", L"\\\\?\\dir\\x", "", ERROR_BAD_PATHNAME},
  };
  for (const auto& tc : cases) {
    std::string host;
    unsigned error = 0;
    const bool mapped = win32::MapToHostPath(tc.windows, &host, &error);
    EXPECT_EQ(mapped, !tc.host.empty()) << tc.what;
    if (mapped) {
      EXPECT_EQ(host, tc.host) << tc.what;
    } else {
      EXPECT_EQ(error, tc.error) << tc.what;
    }
  }
}

// The whole path, prefix and NUL counted, is at most 32,767 characters; the
// limits of an ordinary path (MAX_PATH, the new folder's 248, the current
// directory's) do not hold for it, except the current directory's.
TEST_F(PathMapTest, VerbatimPathsHoldOnlyTheirOwnBound) {
  const std::wstring prefix = L"\\\\?\\C:";
  auto pathOf = [&](size_t length) {
    std::wstring path = prefix;
    while (path.size() < length) {
      const size_t name = std::min<size_t>(200, length - path.size() - 1);
      path += L"\\" + std::wstring(name == 0 ? 1 : name, L'p');
    }
    return path.substr(0, length);
  };
  std::string host;
  unsigned error = 0;
  EXPECT_TRUE(win32::MapToHostPath(pathOf(32766), &host, &error)) << error;
  EXPECT_FALSE(win32::MapToHostPath(pathOf(32767), &host, &error));
  EXPECT_EQ(error, static_cast<unsigned>(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_TRUE(win32::MapNewPathToHost(pathOf(600), win32::NewName::Folder, &host, &error)) << error;
  EXPECT_TRUE(win32::MapNewPathToHost(pathOf(1000), win32::NewName::File, &host, &error)) << error;
  EXPECT_TRUE(win32::MapNewPathToHost(L"\\\\?\\C:\\NUL", win32::NewName::File, &host, &error)) << error;
  EXPECT_FALSE(win32::MapCurrentDirectoryToHost(pathOf(300), &host, &error));
  EXPECT_EQ(error, static_cast<unsigned>(ERROR_FILENAME_EXCED_RANGE));
  std::vector<win32::PathStep> steps;
  EXPECT_FALSE(win32::MapPathSteps(L"\\\\?\\C:\\a\\b", &steps, &error));
  EXPECT_EQ(error, static_cast<unsigned>(ERROR_BAD_PATHNAME));
}

}  // namespace
