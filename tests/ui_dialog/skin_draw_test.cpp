// The skin's looks on a display of their own (Xvfb), under the pointer:
// text-only buttons turning hot and pushed, the notice's single button in
// the middle, and the updater's long release text with its scroll bar.
// Screenshots go to build/screenshots/ui_draw/.
#include "draw_fixture.h"
#include "machine_root.h"
#include "skin_zip.h"

#include <sys/resource.h>

using namespace DuiLib;
using drawtest::DrawWindow;
using drawtest::Shot;

namespace {

const uint32_t kBackground = 0xFF1E2230;

class SkinDrawTest : public drawtest::DrawingTest {
 protected:
  void OpenAt(DrawWindow& w) {
    ASSERT_NE(w.Open(60, 40), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return w.Inited(); }));
  }
};

TEST_F(SkinDrawTest, TextButtonsTurnHotThenPushedUnderThePointer) {
  DrawWindow w(L"MxInstallMainWnd.xml");
  OpenAt(w);
  HWND hwnd = w.GetHWND();
  for (const wchar_t* name : {L"ButtonProtocal", L"ButtonCustom"}) {
    CControlUI* button = w.Find(name);
    const RECT& rc = button->GetPos();
    // A corner of the button, inside its rounded look and away from the text.
    int x = rc.left + 3, y = rc.top + 3;
    EXPECT_EQ(Capture(hwnd).At(x, y), kBackground);
    ASSERT_TRUE(Xdotool(MoveTo(hwnd, button)));
    uint32_t hot = 0;
    ASSERT_TRUE(PumpUntil([&] { return (hot = Capture(hwnd).At(x, y)) != kBackground; }));
    // Lighter than the page: the white tint.
    EXPECT_GT(hot & 0xFF, kBackground & 0xFF);
    EXPECT_GT((hot >> 16) & 0xFF, (kBackground >> 16) & 0xFF);
    ASSERT_TRUE(Xdotool({"mousedown", "1"}));
    uint32_t pushed = 0;
    ASSERT_TRUE(PumpUntil([&] { return (pushed = Capture(hwnd).At(x, y)) != hot; }));
    // Bluer than hot: the pushed tint.
    EXPECT_GT((pushed & 0xFF) - ((pushed >> 16) & 0xFF), (hot & 0xFF) - ((hot >> 16) & 0xFF));
    Capture(hwnd).Save(name == std::wstring(L"ButtonProtocal") ? "text_button_pushed" : "text_button_custom_pushed");
    // Released away from the button: no click, the normal look again.
    ASSERT_TRUE(Xdotool({"mousemove", "1200", "1000", "mouseup", "1"}));
    ASSERT_TRUE(PumpUntil([&] { return Capture(hwnd).At(x, y) == kBackground; }));
  }
  // The agreement link's text is all inside its button: no ink at its edges.
  Shot shot = Capture(hwnd);
  const RECT& link = w.Find(L"ButtonProtocal")->GetPos();
  EXPECT_EQ(shot.Count(RECT{link.left, link.top, link.left + 2, link.bottom}, 0xFF2F80ED, 60), 0);
  EXPECT_EQ(shot.Count(RECT{link.right - 2, link.top, link.right, link.bottom}, 0xFF2F80ED, 60), 0);
  EXPECT_GT(shot.Count(link, 0xFF2F80ED, 60), 40);
  EXPECT_FALSE(w.Saw(L"click ButtonProtocal"));
}

// Pictures past what a skin may hold are never decoded: the page draws
// without them (its background where the banner would be), the button
// images beside them draw, debug.log says why, and the process stays small
// (the 16384 x 16384 banner alone would take 1 GiB decoded).
TEST_F(SkinDrawTest, OversizedPicturesAreLeftOutAndThePageDraws) {
  std::vector<testsupport::ZipMember> members = testsupport::SourceSkinMembers({"common", "install", "update"});
  for (testsupport::ZipMember& m : members) {
    if (m.name == "banner.png") m.data = testsupport::BlankPng(16384, 16384);
    if (m.name == "directory.png") m.data = testsupport::BlankPng(30000, 30000);
  }
  testsupport::WriteHostFile(DriveC() + "/skin/skin.zip", testsupport::ZipArchive(members));
  CPaintManagerUI::SetResourcePath(L"C:\\skin");
  DrawWindow w(L"MxInstallMainWnd.xml");
  OpenAt(w);
  HWND hwnd = w.GetHWND();
  Shot shot = Capture(hwnd);
  shot.Save("main_page_oversized_pictures");
  std::string log = testsupport::ReadHostFile(Root() + "/debug.log");
  EXPECT_NE(log.find("skin image banner.png is too large: 16384 x 16384"), std::string::npos) << log;
  EXPECT_NE(log.find("skin image directory.png is too large: 30000 x 30000"), std::string::npos) << log;
  EXPECT_EQ(log.find("not a PNG image"), std::string::npos) << log;
  // The banner's place shows the page's background; the install button its image.
  EXPECT_EQ(shot.At(370, 100), kBackground);
  const RECT& install = w.Find(L"ButtonInstall")->GetPos();
  uint32_t button = drawtest::SkinImage("install/install_normal.png").At(20, 25);
  EXPECT_TRUE(drawtest::SameColour(shot.At(install.left + 20, install.top + 25), button, 8));
  struct rusage usage = {};
  ASSERT_EQ(::getrusage(RUSAGE_SELF, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 512L * 1024) << "peak KiB";
}

TEST_F(SkinDrawTest, TheNoticesSingleButtonSitsInTheMiddle) {
  DrawWindow w(L"MxMessageWnd.xml");
  w.on_init = [](DrawWindow& box) {
    box.Find(L"LabelTitle")->SetText(L"提示");
    box.Find(L"TextContent")->SetText(L"网络异常，请您检查网络后再重试");
    box.Find(L"ButtonYes")->SetText(L"确定");
    box.Find(L"ButtonNo")->SetVisible(false);
  };
  OpenAt(w);
  Shot shot = Capture(w.GetHWND());
  shot.Save("message_box_notice");
  const RECT& yes = w.Find(L"ButtonYes")->GetPos();
  EXPECT_EQ((yes.left + yes.right) / 2, 250);
  // The button's image, drawn the same on both sides of the middle.
  uint32_t button = drawtest::SkinImage("common/btn_normal.png").At(10, 18);
  int row = yes.top + 18;
  EXPECT_TRUE(drawtest::SameColour(shot.At(yes.left + 10, row), button, 8));
  EXPECT_TRUE(drawtest::SameColour(shot.At(yes.right - 11, row), button, 8));
  EXPECT_EQ(shot.Count(RECT{yes.left, row, yes.right, row + 1}, button, 8) > 60, true);
  EXPECT_EQ(shot.At(yes.left - 6, row), kBackground);
  EXPECT_EQ(shot.At(yes.right + 6, row), kBackground);
}

TEST_F(SkinDrawTest, ALongReleaseTextScrollsWithItsBar) {
  UseUpdateSkin();
  std::wstring text;
  for (int i = 1; i <= 30; ++i) text += std::to_wstring(i) + L". 优化了加速线路的选择，减少了高峰时段的延迟\n";
  DrawWindow w(L"MxUpdateWnd.xml");
  w.on_init = [&](DrawWindow& u) {
    u.Find(L"LabelFeature")->SetText(L"发现新版本 2.1.0");
    u.Find(L"TextUpdateDetail")->SetText(text.c_str());
  };
  OpenAt(w);
  HWND hwnd = w.GetHWND();
  CControlUI* detail = w.Find(L"TextUpdateDetail");
  auto* scroll = static_cast<CScrollTextUI*>(detail->GetInterface(L"ScrollText"));
  ASSERT_NE(scroll, nullptr);
  CScrollBarUI* bar = scroll->GetVerticalScrollBar();
  ASSERT_GT(bar->GetScrollRange(), 0);
  Shot top = Capture(hwnd);
  top.Save("update_long_text");
  // The thumb shows at the top of the bar; text stays left of the bar.
  RECT thumb = bar->ThumbRect();
  EXPECT_EQ(thumb.top, bar->GetPos().top);
  EXPECT_GT(top.Colours(thumb), 1);
  const RECT& pos = detail->GetPos();
  EXPECT_GT(top.Count(RECT{pos.left, pos.top, bar->GetPos().left, pos.bottom}, 0xFFBFBFBF, 40), 200);
  // The wheel over the text scrolls it, and the thumb follows.
  ASSERT_TRUE(Xdotool(MoveTo(hwnd, detail)));
  ASSERT_TRUE(Xdotool({"click", "5", "click", "5"}));
  ASSERT_TRUE(PumpUntil([&] { return bar->GetScrollPos() > 0; }));
  EXPECT_GT(bar->ThumbRect().top, thumb.top);
  Capture(hwnd).Save("update_long_text_scrolled");
}

}  // namespace
