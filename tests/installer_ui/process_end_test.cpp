// install.exe as a real process whose main window goes while it is being
// created: a close request from outside (as taskkill asks) reaches the page
// while its start-up notice is up, so the window never comes to be. The
// installer ends with exit code 1 and says so in its log, instead of
// waiting in its message loop for a window that is not there.
#include <filesystem>

#include "installer_fixture.h"
#include "standin_process.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;

class InstallerProcessTest : public InstallerUiTest {};

TEST_F(InstallerProcessTest, AMainWindowGoneWhileBeingCreatedEndsTheInstallerWithOne) {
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
  EXPECT_TRUE(WaitUntil([] { return FindWindowW(L"MxInstallMainWnd", nullptr) == nullptr; }));
  ASSERT_TRUE(PostMessageW(notice, WM_CLOSE, 0, 0));

  EXPECT_EQ(installer.WaitExit(), 1);
  EXPECT_NE(ReadLogs().find("failed to create main window, installer exits."), std::string::npos) << ReadLogs();
}

}  // namespace
}  // namespace uitest
