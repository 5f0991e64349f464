// The skins' looks that the layouts decide: the message box's button row,
// images that fit the bars they fill, text buttons with their hot and
// pushed looks and room for their text, the updater's release text that
// scrolls, and the main page's two heights.
#include "UIlib.h"
#include "host_text.h"
#include "machine_root.h"
#include "path_map.h"
#include "ui_attributes.h"
#include "ui_resource.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <memory>
#include <string>

using namespace DuiLib;

namespace {

// A layout of a skin archive built into a manager without a window and laid
// out at its size.
class Layout {
 public:
  Layout(const std::string& hostZip, const wchar_t* name) {
    std::filesystem::path zip(hostZip);
    CPaintManagerUI::SetResourcePath(win32::WindowsPathOfHost(zip.parent_path().string()).c_str());
    CPaintManagerUI::SetResourceZip(win32::WideFromHostUtf8(zip.filename().string()).c_str(), false);
    CDialogBuilder builder;
    root_.reset(builder.Create(name, nullptr, nullptr, &manager_));
    if (root_) Relayout();
  }
  ~Layout() { root_.reset(); }

  bool ok() const { return root_ != nullptr; }
  void Relayout() { root_->SetPos(RECT{0, 0, manager_.GetInitSize().cx, manager_.GetInitSize().cy}); }
  void Relayout(int cx, int cy) { root_->SetPos(RECT{0, 0, cx, cy}); }
  CControlUI* Find(const wchar_t* name) { return manager_.FindSubControlByName(root_.get(), name); }
  CPaintManagerUI& manager() { return manager_; }
  CControlUI* root() { return root_.get(); }

 private:
  CPaintManagerUI manager_;
  std::unique_ptr<CControlUI> root_;
};

// Width and height of a PNG from its header.
SIZE PngSize(const std::string& png) {
  auto be32 = [&](size_t at) {
    return static_cast<LONG>((static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
                             (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]));
  };
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return SIZE{0, 0};
  return SIZE{be32(16), be32(20)};
}

// Width of a one-line text at a font size: CJK characters take a full em,
// others half (the rich edit's measure too).
int TextWidth(const std::wstring& text, int em) {
  int width = 0;
  for (wchar_t ch : text) width += ch >= 0x2E80 ? em : (em + 1) / 2;
  return width;
}

class SkinPolishTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    DriveC();
  }
  // The framework's diagnostics (OutputDebugStringW).
  std::string Log() const { return testsupport::ReadHostFile(Root() + "/debug.log"); }
};

int CentreX(CControlUI* c) { return (c->GetPos().left + c->GetPos().right) / 2; }

TEST_F(SkinPolishTest, MessageBoxButtonsSitInTheMiddleOneOrTwo) {
  for (const char* zip : {RAVLO_INSTALL_SKIN_ZIP, RAVLO_UPDATE_SKIN_ZIP}) {
    SCOPED_TRACE(zip);
    Layout box(zip, L"MxMessageWnd.xml");
    ASSERT_TRUE(box.ok());
    CControlUI* yes = box.Find(L"ButtonYes");
    CControlUI* no = box.Find(L"ButtonNo");
    const int middle = box.manager().GetInitSize().cx / 2;
    // Two buttons: side by side, symmetric about the middle.
    EXPECT_LT(yes->GetPos().right, no->GetPos().left);
    EXPECT_EQ(middle - yes->GetPos().left, no->GetPos().right - middle);
    // The notice hides ButtonNo: ButtonYes moves to the centre.
    no->SetVisible(false);
    box.Relayout();
    EXPECT_NEAR(CentreX(yes), middle, 1);
    EXPECT_EQ(yes->GetWidth(), 120);
    EXPECT_EQ(yes->GetHeight(), 36);
  }
}

TEST_F(SkinPolishTest, ProgressImagesHaveTheirBarsSize) {
  struct Case {
    const char* zip;
    const wchar_t* layout;
    const wchar_t* bar;
  };
  const Case cases[] = {
      {RAVLO_INSTALL_SKIN_ZIP, L"MxInstallProgressWnd.xml", L"Progress"},
      {RAVLO_INSTALL_SKIN_ZIP, L"MxUpdateWnd.xml", L"ProgressUpdate"},
      {RAVLO_UPDATE_SKIN_ZIP, L"MxUpdateWnd.xml", L"ProgressUpdate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(win32::HostUtf8(c.layout));
    Layout page(c.zip, c.layout);
    ASSERT_TRUE(page.ok());
    CControlUI* bar = page.Find(c.bar);
    ASSERT_NE(bar, nullptr);
    std::vector<CDuiString> images;
    bar->GetImageNames(images);
    ASSERT_EQ(images.size(), 2u);  // background and fore
    for (const CDuiString& image : images) {
      const std::string* png = page.manager().GetImageData(image);
      ASSERT_NE(png, nullptr) << win32::HostUtf8(image.str());
      SIZE size = PngSize(*png);
      EXPECT_EQ(size.cx, bar->GetWidth()) << win32::HostUtf8(image.str());
      EXPECT_EQ(size.cy, bar->GetHeight()) << win32::HostUtf8(image.str());
    }
  }
  EXPECT_EQ(Log(), "");
}

// Every button that shows text without an image of its own, in every
// layout: a hot and a pushed image that the skin holds, and room for its
// text at its font.
TEST_F(SkinPolishTest, TextButtonsHaveHotAndPushedLooksAndRoomForTheirText) {
  const wchar_t* layouts[] = {L"MxInstallMainWnd.xml", L"MxInstallProgressWnd.xml", L"MxInstallCompleteWnd.xml",
                              L"MxInstallProtocal.xml", L"MxMessageWnd.xml",        L"MxUpdateWnd.xml"};
  int text_buttons = 0;
  for (const wchar_t* name : layouts) {
    SCOPED_TRACE(win32::HostUtf8(name));
    Layout page(RAVLO_INSTALL_SKIN_ZIP, name);
    ASSERT_TRUE(page.ok());
    std::string xml;
    ASSERT_EQ(ReadSkinFile(name, xml), SkinReadResult::kOk);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    for (pugi::xpath_node node : doc.select_nodes("//Button[@text]")) {
      pugi::xml_node button = node.node();
      std::string id = button.attribute("name").value();
      SCOPED_TRACE(id);
      CControlUI* control = page.Find(win32::WideFromHostUtf8(id).c_str());
      ASSERT_NE(control, nullptr);
      // Room for the text (at most the button less 4 pixels a side), by
      // the layout's width (the custom section's are laid out only when
      // it shows).
      const TFontInfoUI* font = page.manager().GetFontInfo(button.attribute("font").as_int(-1));
      EXPECT_EQ(control->GetFixedWidth(), button.attribute("width").as_int());
      EXPECT_LE(TextWidth(control->GetText().str(), font->iSize) + 8, control->GetFixedWidth());
      if (button.attribute("normalimage")) continue;
      ++text_buttons;
      for (const char* state : {"hotimage", "pushedimage"}) {
        std::wstring image = ParseImageName(win32::WideFromHostUtf8(button.attribute(state).value()).c_str()).str();
        ASSERT_FALSE(image.empty()) << state;
        EXPECT_NE(page.manager().GetImageData(image.c_str()), nullptr) << state;
      }
    }
  }
  // The agreement pair, the custom toggle and the browse button.
  EXPECT_EQ(text_buttons, 4);
  EXPECT_EQ(Log(), "");
}

TEST_F(SkinPolishTest, ReleaseTextHasRoomAndScrollsWhenLonger) {
  Layout page(RAVLO_UPDATE_SKIN_ZIP, L"MxUpdateWnd.xml");
  ASSERT_TRUE(page.ok());
  CControlUI* text = page.Find(L"TextUpdateDetail");
  ASSERT_NE(text, nullptr);
  // Still a text to the window and its hit test.
  EXPECT_STREQ(text->GetClass(), L"Text");
  EXPECT_GE(text->GetHeight(), 100);
  auto* scroll = static_cast<CScrollTextUI*>(text->GetInterface(L"ScrollText"));
  ASSERT_NE(scroll, nullptr);
  ASSERT_NE(scroll->GetVerticalScrollBar(), nullptr);
  EXPECT_TRUE(scroll->IsReadOnly());

  text->SetText(L"1. 修复了若干问题\n2. 提升了连接速度");
  page.Relayout();
  EXPECT_EQ(scroll->GetVerticalScrollBar()->GetScrollRange(), 0);

  std::wstring longer;
  for (int i = 1; i <= 30; ++i) longer += std::to_wstring(i) + L". 优化了加速线路的选择，减少了高峰时段的延迟\n";
  text->SetText(longer.c_str());
  page.Relayout();
  int range = scroll->GetVerticalScrollBar()->GetScrollRange();
  EXPECT_GT(range, 30 * scroll->GetLineHeight() - text->GetHeight());
  // The bar lies inside the window, at the text's right edge.
  const RECT& bar = scroll->GetVerticalScrollBar()->GetPos();
  EXPECT_EQ(bar.right, text->GetPos().right);
  EXPECT_LE(bar.right, 520);
  // A new text starts at the top again.
  scroll->GetVerticalScrollBar()->SetScrollPos(range);
  text->SetText(L"短");
  EXPECT_EQ(scroll->GetVerticalScrollBar()->GetScrollPos(), 0);
}

// The main page's two states as its window switches them: every control
// of the default section inside the top 460 pixels in both, the custom
// section's controls inside its 90 pixels when shown.
TEST_F(SkinPolishTest, MainPageFitsItsCollapsedAndExpandedHeights) {
  Layout page(RAVLO_INSTALL_SKIN_ZIP, L"MxInstallMainWnd.xml");
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page.manager().GetInitSize().cx, 740);
  EXPECT_EQ(page.manager().GetInitSize().cy, 460);
  CControlUI* overall = page.Find(L"VerticalLayoutOverall");
  CControlUI* def = page.Find(L"VerticalLayoutDefault");
  CControlUI* custom = page.Find(L"VerticalLayoutCustom");
  ASSERT_TRUE(overall && def && custom);
  const wchar_t* default_controls[] = {L"ButtonClose",   L"ButtonInstall",       L"ButtonCustom",
                                       L"ButtonChangeStyle", L"ButtonAgreeProtocal", L"ButtonProtocal",
                                       L"CheckBoxAgreeProtocal"};
  const wchar_t* custom_controls[] = {L"HorizontalLayoutDirectory", L"EditDirectory", L"ButtonBrowser",
                                      L"LabelNeededSpace", L"LabelAvailSpace"};
  struct State {
    const char* name;
    int client_height, overall_height, default_height, custom_height;
    bool custom_visible;
  };
  const State states[] = {{"collapsed", 460, 460, 550, 0, false}, {"expanded", 550, 550, 460, 90, true}};
  for (const State& s : states) {
    SCOPED_TRACE(s.name);
    overall->SetFixedHeight(s.overall_height);
    custom->SetFixedHeight(s.custom_height);
    def->SetFixedHeight(s.default_height);
    custom->SetVisible(s.custom_visible);
    page.Relayout(740, s.client_height);
    for (const wchar_t* name : default_controls) {
      CControlUI* c = page.Find(name);
      ASSERT_NE(c, nullptr) << win32::HostUtf8(name);
      EXPECT_LE(c->GetPos().bottom, 460) << win32::HostUtf8(name);
      EXPECT_GT(c->GetHeight(), 0) << win32::HostUtf8(name);
      EXPECT_LE(c->GetPos().right, 740) << win32::HostUtf8(name);
    }
    if (!s.custom_visible) continue;
    EXPECT_EQ(custom->GetPos().top, 460);
    for (const wchar_t* name : custom_controls) {
      CControlUI* c = page.Find(name);
      ASSERT_NE(c, nullptr) << win32::HostUtf8(name);
      EXPECT_GE(c->GetPos().top, 460) << win32::HostUtf8(name);
      EXPECT_LE(c->GetPos().bottom, 550) << win32::HostUtf8(name);
      EXPECT_GT(c->GetHeight(), 0) << win32::HostUtf8(name);
    }
  }
}

}  // namespace
