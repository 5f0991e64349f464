// The main page and the agreement window: the directory field with an
// earlier installation, the folder dialogue, the custom section, the
// agreement text, hit testing and clicks on controls that are not buttons.
#include <filesystem>

#include "Constants.h"
#include "IInstallKernel.h"
#include "InstallerMessages.h"
#include "MxInstallMainWnd.h"
#include "installer_fixture.h"
#include "StringConvert.h"
#include "machine_root.h"
#include "ui_automation.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;

class MainPageTest : public InstallerUiTest {
 protected:
  std::function<bool()> PageReady() {
    return [this] { return page.IsInitialised() != 0; };
  }
  HWND Main() const { return page.GetHWND(); }
  static void Quit(HWND main) { PostMessageW(main, WM_INSTALL_QUIT, 0, 0); }

  MxInstallMainWnd page;
};

TEST_F(MainPageTest, EarlierInstallationIsShownAndTheEngineKeepsItsDirectory) {
  HKEY key = nullptr;
  std::wstring keyName = RegUninstallKey + RegProductKey;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const wchar_t location[] = L"D:\\Old\\ravlo\\";
  ASSERT_EQ(RegSetValueExW(key, L"InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(location),
                           sizeof location),
            ERROR_SUCCESS);
  RegCloseKey(key);

  UiScript script;
  script.Then("the page", PageReady(), [&] {
    EXPECT_EQ(TextOf(Main(), L"EditDirectory"), "D:\\Old\\ravlo\\");
    DuiLib::CControlUI* browse = Control(Main(), L"ButtonBrowser");
    EXPECT_FALSE(browse->IsVisible());
    EXPECT_FALSE(browse->IsEnabled());
    EXPECT_EQ(std::wstring(Control(Main(), L"HorizontalLayoutDirectory")->GetBkImage().GetData()),
              L"directory_noSplit.png");
    EXPECT_EQ(GetInstallKernel()->GetInstallPath(), L"C:\\Program Files (x86)\\ravlo\\");
    EXPECT_TRUE(fs::exists(SetupDir() + "/skin/skin_back.zip")) << "made by the engine's Init";
    Quit(Main());
  });
  ASSERT_TRUE(script.Run([&] { OpenMainWindow(page); }));
  EXPECT_FALSE(fs::exists(SetupDir() + "/skin/skin_back.zip")) << "removed by the quit";
}

TEST_F(MainPageTest, FolderDialogueSetsTheDirectoryAndLeavesTheSpaceFigures) {
  WriteMachineJson(R"({"network": true, "diskFree": {"C": 5368709120}})");
  std::string needed, available;
  int ticks = 0;
  UiScript script;
  script
      .Then("the page", PageReady(),
            [&] {
              needed = TextOf(Main(), L"LabelNeededSpace");
              available = TextOf(Main(), L"LabelAvailSpace");
              EXPECT_EQ(needed, "空间：180.36MB");
              EXPECT_EQ(available, "可用空间：5.00GB");
              EXPECT_EQ(TextOf(Main(), L"EditDirectory"), "C:\\Program Files (x86)\\ravlo\\");
              Click(Main(), L"ButtonCustom");
            })
      .Then("the custom section", [&] { return CustomSectionShown(Main()); },
            [&] {
              EXPECT_TRUE(Control(Main(), L"ButtonBrowser")->IsEnabled());
              Click(Main(), L"ButtonBrowser");  // no folder chosen: cancelled
            })
      .Then("a while", [&] { return ++ticks > 15; },
            [&] {
              EXPECT_EQ(TextOf(Main(), L"EditDirectory"), "C:\\Program Files (x86)\\ravlo\\");
              EXPECT_EQ(GetInstallKernel()->GetInstallPath(), L"C:\\Program Files (x86)\\ravlo\\");
              WriteMachineJson(
                  R"({"network": true, "diskFree": {"C": 1073741824}, "browseFolder": "C:\\Apps"})");
              Click(Main(), L"ButtonBrowser");
            })
      .Then("the folder chosen", [&] { return TextOf(Main(), L"EditDirectory") == "C:\\Apps\\ravlo\\"; },
            [&] {
              EXPECT_EQ(GetInstallKernel()->GetInstallPath(), L"C:\\Apps\\ravlo\\");
              EXPECT_EQ(TextOf(Main(), L"LabelNeededSpace"), needed);
              EXPECT_EQ(TextOf(Main(), L"LabelAvailSpace"), available) << "the first figures stay";
              Quit(Main());
            });
  ASSERT_TRUE(script.Run([&] { OpenMainWindow(page); }));
  EXPECT_EQ(script.Pending(), 0u);
}

TEST_F(MainPageTest, CustomSectionToggles) {
  auto expectLayout = [&](bool expanded) {
    SIZE size = ClientSize(Main());
    EXPECT_EQ(size.cx, 740);
    EXPECT_EQ(size.cy, expanded ? 550 : 460);
    EXPECT_EQ(Control(Main(), L"VerticalLayoutOverall")->GetFixedHeight(), expanded ? 550 : 460);
    EXPECT_EQ(Control(Main(), L"VerticalLayoutCustom")->GetFixedHeight(), expanded ? 90 : 0);
    EXPECT_EQ(Control(Main(), L"VerticalLayoutCustom")->IsVisible(), expanded);
    EXPECT_EQ(Control(Main(), L"VerticalLayoutDefault")->GetFixedHeight(), expanded ? 460 : 550);
    EXPECT_EQ(std::wstring(Control(Main(), L"ButtonChangeStyle")->GetBkImage().GetData()),
              expanded ? L"customStyle.png" : L"defaultStyle.png");
  };
  auto height = [&] { return ClientSize(Main()).cy; };
  UiScript script;
  script
      .Then("the page", PageReady(),
            [&] {
              expectLayout(false);
              Click(Main(), L"ButtonCustom");
            })
      .Then("expanded", [&] { return height() == 550; },
            [&] {
              expectLayout(true);
              Click(Main(), L"ButtonChangeStyle");
            })
      .Then("collapsed", [&] { return height() == 460; },
            [&] {
              expectLayout(false);
              Click(Main(), L"ButtonChangeStyle");
            })
      .Then("expanded again", [&] { return height() == 550; },
            [&] {
              expectLayout(true);
              Quit(Main());
            });
  ASSERT_TRUE(script.Run([&] { OpenMainWindow(page); }));
  EXPECT_EQ(script.Pending(), 0u);
}

LRESULT HitTest(HWND hwnd, POINT client) {
  ClientToScreen(hwnd, &client);
  return SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(client.x, client.y));
}

TEST_F(MainPageTest, AgreementWindowShowsLicenseAndHoldsIt) {
  const std::wstring license = L"C:\\setup\\License.rtf";
  auto openLicense = [&] {
    HANDLE file = CreateFileW(license.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = GetLastError();
    if (file != INVALID_HANDLE_VALUE)
      CloseHandle(file);
    return file != INVALID_HANDLE_VALUE ? DWORD(ERROR_SUCCESS) : error;
  };
  auto agreement = [] { return FindShown(L"MxInstallProtocalWnd"); };
  auto text = [&] {
    return WideToUtf8(Control(agreement(), L"RichEditProtocal")->GetText().GetData());
  };
  UiScript script;
  script.Then("the page", PageReady(), [&] { Click(Main(), L"ButtonProtocal"); })
      .Then("the agreement", [&] { return agreement() != nullptr; },
            [&] {
              HWND window = agreement();
              wchar_t title[64] = {0};
              GetWindowTextW(window, title, 64);
              EXPECT_EQ(std::wstring(title), L"Vantorix协议");
              EXPECT_EQ(GetPropW(window, SingleInstanceWord), reinterpret_cast<HANDLE>(1));
              EXPECT_EQ(GetWindow(window, GW_OWNER), Main());
              EXPECT_NE(text().find("Vantorix 用户许可协议"), std::string::npos) << text();
              EXPECT_EQ(openLicense(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << "held without sharing";
              // Dragged by the caption's background only.
              EXPECT_EQ(HitTest(window, POINT{400, 20}), HTCAPTION);
              EXPECT_EQ(HitTest(window, DuiLib::ControlCentre(Control(window, L"ButtonClose"))), HTCLIENT);
              EXPECT_EQ(HitTest(window, DuiLib::ControlCentre(Control(window, L"RichEditProtocal"))), HTCLIENT);
              Click(window, L"ButtonConfirm");
            })
      .Then("closed", [&] { return agreement() == nullptr; },
            [&] {
              EXPECT_EQ(openLicense(), static_cast<DWORD>(ERROR_SUCCESS)) << "closed with the window";
              fs::remove(SetupDir() + "/License.rtf");
              Click(Main(), L"ButtonProtocal");
            })
      .Then("the agreement without its file", [&] { return agreement() != nullptr; },
            [&] {
              EXPECT_EQ(text(), "");
              EXPECT_EQ(FindAny(L"MxInstallMessageWnd"), nullptr) << "no error is shown";
              Click(agreement(), L"ButtonClose");
            })
      .Then("closed again", [&] { return agreement() == nullptr; }, [&] { Quit(Main()); });
  ASSERT_TRUE(script.Run([&] { OpenMainWindow(page); }));
  EXPECT_EQ(script.Pending(), 0u);
}

TEST_F(MainPageTest, HitTestDragsOnlyByTheCaptionsBackground) {
  OpenMainWindow(page);
  ASSERT_EQ(page.IsInitialised(), 1);
  HWND main = Main();
  DuiLib::CPaintManagerUI& manager = page.GetPaintManager();
  // The caption row: its title label (made to take the mouse, so that the
  // hit test finds it), a background filler and the close button.
  auto* captionRow = static_cast<DuiLib::CContainerUI*>(
      static_cast<DuiLib::CContainerUI*>(Control(main, L"VerticalLayoutDefault"))->GetItemAt(0));
  DuiLib::CControlUI* title = captionRow->GetItemAt(0);
  title->SetMouseEnabled(true);
  EXPECT_EQ(HitTest(main, DuiLib::ControlCentre(title)), HTCLIENT) << "a label";
  EXPECT_EQ(HitTest(main, DuiLib::ControlCentre(captionRow->GetItemAt(1))), HTCAPTION) << "the background";
  EXPECT_EQ(HitTest(main, DuiLib::ControlCentre(Control(main, L"ButtonClose"))), HTCLIENT);
  EXPECT_EQ(HitTest(main, DuiLib::ControlCentre(Control(main, L"ButtonInstall"))), HTCLIENT) << "below the caption";
  EXPECT_EQ(HitTest(main, POINT{370, 200}), HTCLIENT) << "the banner is below the caption";

  // With a size box of 6 on every side.
  manager.SetSizeBox(RECT{6, 6, 6, 6});
  const struct {
    POINT at;
    LRESULT code;
  } edges[] = {{{2, 2}, HTTOPLEFT},      {{370, 2}, HTTOP},      {{737, 2}, HTTOPRIGHT},
               {{2, 200}, HTLEFT},       {{737, 200}, HTRIGHT},  {{2, 457}, HTBOTTOMLEFT},
               {{370, 457}, HTBOTTOM},   {{737, 457}, HTBOTTOMRIGHT}, {{370, 20}, HTCAPTION}};
  for (const auto& edge : edges)
    EXPECT_EQ(HitTest(main, edge.at), edge.code) << edge.at.x << "," << edge.at.y;
}

TEST_F(MainPageTest, ClicksOnControlsThatAreNotButtonsDoNothing) {
  std::vector<std::string> before;
  const wchar_t* const fields[] = {L"EditDirectory", L"LabelNeededSpace", L"LabelAvailSpace"};
  auto texts = [&] {
    std::vector<std::string> now;
    for (const wchar_t* name : fields)
      now.push_back(TextOf(Main(), name));
    return now;
  };
  int ticks = 0;
  UiScript script;
  script.Then("the page", PageReady(), [&] { Click(Main(), L"ButtonCustom"); })
      .Then("expanded", [&] { return CustomSectionShown(Main()); },
            [&] {
              before = texts();
              for (const wchar_t* name : fields)
                Click(Main(), name);
              DuiLib::PostClickAt(Main(), POINT{370, 150});  // the banner
              DuiLib::PostClickAt(Main(), POINT{400, 20});   // the caption
            })
      .Then("a while", [&] { return ++ticks > 15; },
            [&] {
              EXPECT_EQ(texts(), before);
              EXPECT_EQ(ClientSize(Main()).cy, 550);
              for (const wchar_t* cls : {L"MxInstallMessageWnd", L"MxInstallProtocalWnd", L"MxInstallProgressWnd"})
                EXPECT_EQ(FindAny(cls), nullptr);
              Quit(Main());
            });
  ASSERT_TRUE(script.Run([&] { OpenMainWindow(page); }));
  EXPECT_EQ(script.Pending(), 0u);
}

}  // namespace
}  // namespace uitest
