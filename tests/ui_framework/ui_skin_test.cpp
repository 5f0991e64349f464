// The skins the build packs: every layout the windows load, with every
// control they look up, and every image the layouts draw; and what happens
// when the archive, a layout or a control is missing.
#include "UIlib.h"
#include "host_text.h"
#include "machine_root.h"
#include "path_map.h"
#include "skin_zip.h"
#include "ui_resource.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>

using namespace DuiLib;

namespace {

class SkinTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    DriveC();
  }

  static void UseArchive(const std::string& hostZip) {
    std::filesystem::path zip(hostZip);
    CPaintManagerUI::SetResourcePath(win32::WindowsPathOfHost(zip.parent_path().string()).c_str());
    CPaintManagerUI::SetResourceZip(win32::WideFromHostUtf8(zip.filename().string()).c_str(), false);
  }

  // The framework's diagnostics (OutputDebugStringW).
  std::string Log() const { return testsupport::ReadHostFile(Root() + "/debug.log"); }
};

struct Expected {
  const wchar_t* layout;
  SIZE size;
  std::vector<std::pair<const wchar_t*, const wchar_t*>> controls;  // name, class
};

const std::vector<Expected>& InstallerLayouts() {
  static const std::vector<Expected> layouts = {
      {L"MxInstallMainWnd.xml",
       {740, 460},
       {{L"VerticalLayoutOverall", L"VerticalLayout"},
        {L"VerticalLayoutDefault", L"VerticalLayout"},
        {L"VerticalLayoutCustom", L"VerticalLayout"},
        {L"HorizontalLayoutDirectory", L"HorizontalLayout"},
        {L"ButtonClose", L"Button"},
        {L"ButtonInstall", L"Button"},
        {L"ButtonCustom", L"Button"},
        {L"ButtonChangeStyle", L"Button"},
        {L"ButtonBrowser", L"Button"},
        {L"ButtonAgreeProtocal", L"Button"},
        {L"ButtonProtocal", L"Button"},
        {L"LabelNeededSpace", L"Label"},
        {L"LabelAvailSpace", L"Label"},
        {L"EditDirectory", L"Edit"},
        {L"CheckBoxAgreeProtocal", L"CheckBox"}}},
      {L"MxInstallProgressWnd.xml", {740, 460}, {{L"Progress", L"Progress"}, {L"LabelInstallText", L"Label"}}},
      {L"MxInstallCompleteWnd.xml", {740, 460}, {{L"ButtonClose", L"Button"}, {L"ButtonQuickStart", L"Button"}}},
      {L"MxInstallProtocal.xml",
       {600, 460},
       {{L"ButtonClose", L"Button"}, {L"ButtonConfirm", L"Button"}, {L"RichEditProtocal", L"RichEdit"}}},
      {L"MxMessageWnd.xml",
       {500, 250},
       {{L"ButtonClose", L"Button"},
        {L"ButtonYes", L"Button"},
        {L"ButtonNo", L"Button"},
        {L"LabelTitle", L"Label"},
        {L"TextContent", L"Text"}}},
      {L"MxUpdateWnd.xml",
       {520, 380},
       {{L"ButtonClose", L"Button"},
        {L"ButtonCancel", L"Button"},
        {L"LabelFeature", L"Label"},
        {L"ProgressUpdate", L"Progress"},
        {L"TextUpdateDetail", L"Text"}}},
  };
  return layouts;
}

// Builds the layout into a manager and checks it control by control.
void CheckLayout(const Expected& expected) {
  SCOPED_TRACE(win32::HostUtf8(expected.layout));
  CPaintManagerUI manager;
  CDialogBuilder builder;
  std::unique_ptr<CControlUI> root(builder.Create(expected.layout, nullptr, nullptr, &manager));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(manager.GetInitSize().cx, expected.size.cx);
  EXPECT_EQ(manager.GetInitSize().cy, expected.size.cy);
  EXPECT_GT(manager.GetCaptionRect().bottom, 0);
  root->SetPos(RECT{0, 0, expected.size.cx, expected.size.cy});
  for (const auto& [name, cls] : expected.controls) {
    CControlUI* found = manager.FindSubControlByName(root.get(), name);
    ASSERT_NE(found, nullptr) << win32::HostUtf8(name);
    EXPECT_STREQ(found->GetClass(), cls) << win32::HostUtf8(name);
    // Every control the windows use lies inside the window (the custom
    // section only shows in the taller page).
    const RECT& rc = found->GetPos();
    if (found->IsVisible() && found->GetParent() != nullptr && found->GetParent()->IsVisible()) {
      EXPECT_GE(rc.left, 0) << win32::HostUtf8(name);
      EXPECT_LE(rc.right, expected.size.cx) << win32::HostUtf8(name);
      EXPECT_LE(rc.bottom, expected.size.cy) << win32::HostUtf8(name);
    }
  }
  root->ForEach([&](CControlUI* control) {
    std::vector<CDuiString> images;
    control->GetImageNames(images);
    for (const auto& image : images) {
      EXPECT_NE(manager.GetImageData(image), nullptr) << win32::HostUtf8(image.str());
    }
  });
}

TEST_F(SkinTest, InstallerArchiveHoldsEveryLayoutWithItsControls) {
  UseArchive(RAVLO_INSTALL_SKIN_ZIP);
  for (const Expected& expected : InstallerLayouts()) CheckLayout(expected);
  // The window's own image names.
  CPaintManagerUI manager;
  for (const wchar_t* image : {L"customStyle.png", L"defaultStyle.png", L"directory_noSplit.png"}) {
    const std::string* data = manager.GetImageData(image);
    ASSERT_NE(data, nullptr) << win32::HostUtf8(image);
    EXPECT_EQ(data->compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
  }
  EXPECT_EQ(Log(), "");
}

TEST_F(SkinTest, ResourcePathAsTheProgramsBuildIt) {
  // The programs append "\skin" to the instance path, which ends with a
  // backslash already.
  std::filesystem::path dist(RAVLO_INSTALL_SKIN_ZIP);
  std::wstring instance = win32::WindowsPathOfHost(dist.parent_path().parent_path().string()) + L"\\";
  CPaintManagerUI::SetResourcePath((CDuiString(instance.c_str()) + L"\\skin").GetData());
  CPaintManagerUI::SetResourceZip(L"skin.zip", false);
  CPaintManagerUI manager;
  CDialogBuilder builder;
  std::unique_ptr<CControlUI> root(builder.Create(L"MxMessageWnd.xml", nullptr, nullptr, &manager));
  EXPECT_NE(root, nullptr);
  EXPECT_EQ(Log(), "");
  // The test program's own directory, with its trailing backslash.
  CDuiString here = CPaintManagerUI::GetInstancePath();
  EXPECT_EQ(here.Right(1).str(), L"\\");
  EXPECT_EQ(win32::HostPath((here + L"x").str()), std::string(RAVLO_BUILD_DIR) + "/tests/x");
}

TEST_F(SkinTest, UpdaterArchiveHoldsItsLayouts) {
  UseArchive(RAVLO_UPDATE_SKIN_ZIP);
  for (const Expected& expected : InstallerLayouts()) {
    std::wstring name = expected.layout;
    if (name == L"MxUpdateWnd.xml" || name == L"MxMessageWnd.xml") CheckLayout(expected);
  }
  EXPECT_EQ(Log(), "");
}

TEST_F(SkinTest, MissingPartsGiveNullAndALogLine) {
  // No archive at all.
  CPaintManagerUI::SetResourcePath(L"C:\\nowhere\\skin");
  CPaintManagerUI::SetResourceZip(L"skin.zip");
  CPaintManagerUI manager;
  CDialogBuilder builder;
  EXPECT_EQ(builder.Create(L"MxInstallMainWnd.xml", nullptr, nullptr, &manager), nullptr);
  EXPECT_EQ(manager.GetImageData(L"banner.png"), nullptr);
  std::string log = Log();
  EXPECT_NE(log.find("skin archive"), std::string::npos) << log;
  EXPECT_NE(log.find("layout MxInstallMainWnd.xml not loaded"), std::string::npos) << log;
  EXPECT_NE(log.find("image banner.png not loaded"), std::string::npos) << log;

  // An archive without the layout, and a layout without its image.
  UseArchive(RAVLO_UPDATE_SKIN_ZIP);
  EXPECT_EQ(builder.Create(L"MxInstallMainWnd.xml", nullptr, nullptr, &manager), nullptr);
  EXPECT_EQ(manager.GetImageData(L"nothing.png"), nullptr);
  EXPECT_EQ(manager.GetImageData(L"nothing.png"), nullptr);  // logged once
  log = Log();
  EXPECT_NE(log.find("skin layout MxInstallMainWnd.xml is missing"), std::string::npos) << log;
  size_t first = log.find("skin image nothing.png is missing");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("skin image nothing.png is missing", first + 1), std::string::npos) << log;

  // A layout lacking a control: the lookup gives null.
  std::unique_ptr<CControlUI> root(builder.Create(L"MxMessageWnd.xml", nullptr, nullptr, &manager));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(manager.FindSubControlByName(root.get(), L"ButtonQuickStart"), nullptr);
}

// Images past what a skin may hold are left out before anything reads them
// whole or decodes them, each with its reason; those beside them, at the
// bounds themselves, load.
TEST_F(SkinTest, OversizedImagesAreLeftOutWithTheirReason) {
  using testsupport::ZipMember;
  const uint64_t gib = uint64_t{1} << 30;
  struct Case {
    ZipMember member;
    const char* log_line;
  };
  const Case cases[] = {
      {{"zeros.png", "", gib}, "skin image zeros.png is too large (1073741824 bytes, at most 8388608): not loaded"},
      {{"lying.png", "", gib, 2000},
       "skin image lying.png is too large (more than 8388608 bytes, although it states 2000): not loaded"},
      {{"square.png", testsupport::BlankPng(16384, 16384)}, "skin image square.png is too large: 16384 x 16384"},
      {{"huge.png", testsupport::BlankPng(30000, 30000)}, "skin image huge.png is too large: 30000 x 30000"},
      {{"wide.png", testsupport::BlankPng(20000, 4)}, "skin image wide.png is too large: 20000 x 4"},
  };
  const std::vector<ZipMember> loaded = {
      {"banner.png", testsupport::BlankPng(740, 130)},
      {"full.png", "", kMaxSkinFileBytes},
      {"edge.png", testsupport::BlankPng(4096, 4096)},
      {"tall.png", testsupport::BlankPng(4, kMaxSkinImageSide)},
  };
  std::vector<ZipMember> members = loaded;
  for (const Case& c : cases) members.push_back(c.member);
  testsupport::WriteHostFile(DriveC() + "/skin/skin.zip", testsupport::ZipArchive(members));
  CPaintManagerUI::SetResourcePath(L"C:\\skin");
  CPaintManagerUI::SetResourceZip(L"skin.zip", false);
  CPaintManagerUI manager;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member.name);
    EXPECT_EQ(manager.GetImageData(win32::WideFromHostUtf8(c.member.name).c_str()), nullptr);
    EXPECT_NE(Log().find(c.log_line), std::string::npos) << Log();
  }
  for (const ZipMember& member : loaded) {
    SCOPED_TRACE(member.name);
    const std::string* image = manager.GetImageData(win32::WideFromHostUtf8(member.name).c_str());
    ASSERT_NE(image, nullptr);
    if (member.zeros == 0)
      EXPECT_EQ(*image, member.data);
    else
      EXPECT_EQ(image->size(), member.zeros);
  }
  struct rusage usage = {};
  ASSERT_EQ(::getrusage(RUSAGE_SELF, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 512L * 1024) << "peak KiB";
}

TEST_F(SkinTest, SkinFromAFolderWhenNoArchiveIsNamed) {
  testsupport::WriteHostFile(DriveC() + "/skin/box.xml",
                             "<Window size=\"30,20\"><Label name=\"only\" bkimage=\"none.png\"/></Window>");
  CPaintManagerUI::SetResourcePath(L"C:\\skin\\");
  CPaintManagerUI::SetResourceZip(L"");
  CPaintManagerUI manager;
  CDialogBuilder builder;
  std::unique_ptr<CControlUI> root(builder.Create(L"box.xml", nullptr, nullptr, &manager));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetName().str(), L"only");
  EXPECT_EQ(manager.GetInitSize().cx, 30);
  EXPECT_EQ(manager.GetImageData(L"none.png"), nullptr);
  EXPECT_NE(Log().find("skin image none.png is missing"), std::string::npos);
}

}  // namespace
