// install.exe as a real process asked to close while its page is still being
// made: a close request from outside (as taskkill or a window manager asks)
// reaches the page while its start-up notice is up. The notice closes as its
// own close does, and the installer ends as after the notice: exit code 0,
// without a line claiming that its window could not be created.
#include <filesystem>

#include "installer_fixture.h"
#include "machine_root.h"
#include "standin_process.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;

class InstallerProcessTest : public InstallerUiTest {};

TEST_F(InstallerProcessTest, ACloseDuringTheStartUpNoticeEndsTheInstallerAsTheNoticeDoes) {
  fs::copy_file(std::string(RAVLO_DIST_DIR) + "/install.exe", SetupDir() + "/install.exe");
  WriteMachineJson(R"({"network": false})");
  testsupport::StandinProcess installer;
  ASSERT_TRUE(installer.Start(SetupDir() + "/install.exe", {}, SetupDir()));

  // The notice of InitWindow, shown while the page is still being created.
  HWND notice = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (notice = FindWindowW(L"MxInstallMessageWnd", nullptr)) != nullptr; }));
  HWND main = FindWindowW(L"MxInstallMainWnd", nullptr);
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(IsWindowVisible(main));
  ASSERT_TRUE(PostMessageW(main, WM_CLOSE, 0, 0));

  ASSERT_TRUE(WaitUntil([&] { return !testsupport::ProcessRunning(installer.Pid()); }));
  EXPECT_EQ(installer.WaitExit(), 0);
  EXPECT_EQ(FindWindowW(L"MxInstallMainWnd", nullptr), nullptr);
  EXPECT_EQ(FindWindowW(L"MxInstallMessageWnd", nullptr), nullptr);
  std::string logs = ReadLogs();
  EXPECT_EQ(logs.find("failed to create main window"), std::string::npos) << logs;
  std::string debug = testsupport::ReadHostFile(Root() + "/debug.log");
  EXPECT_EQ(debug.find("is not created"), std::string::npos) << debug;
}

}  // namespace
}  // namespace uitest
