// The six layouts of the programs opened as real windows: their size on
// the X server, colours, skin images and Chinese text where the layout puts
// them, and a screenshot of each under build/screenshots/ui_draw/.
#include "draw_fixture.h"
#include "ui_cairo_render.h"

#include <pango/pangocairo.h>

using namespace DuiLib;
using drawtest::DrawWindow;
using drawtest::Shot;

namespace {

const uint32_t kBackground = 0xFF1E2230;
const uint32_t kWhite = 0xFFFFFFFF;

class LayoutDrawTest : public drawtest::DrawingTest {
 protected:
  // Opens the layout at (60, 40), waits for "windowinit" and painting.
  void OpenLayout(DrawWindow& w) {
    HWND hwnd = w.Open(60, 40);
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return w.Inited(); }));
  }

  // Opens the layout, checks its size on screen, and keeps a screenshot.
  Shot OpenAndShoot(DrawWindow& w, int width, int height, const char* name) {
    OpenLayout(w);
    if (w.GetHWND() == nullptr) return Shot();
    ExpectOnScreen(w.GetHWND(), width, height);
    Shot shot = Capture(w.GetHWND());
    shot.Save(name);
    return shot;
  }

  // The window has the layout's size on the X server and is on screen.
  void ExpectOnScreen(HWND hwnd, int width, int height) {
    RECT geometry = XGeometry(hwnd);
    EXPECT_EQ(geometry.left, 60);
    EXPECT_EQ(geometry.top, 40);
    EXPECT_EQ(geometry.right - geometry.left, width);
    EXPECT_EQ(geometry.bottom - geometry.top, height);
  }

  // Most pixels of the part of the window showing an image equal the
  // image's own (scaled to the part's size).
  // A button's text covers part of its image: `percent` allows for it.
  static void ExpectImage(const Shot& shot, const RECT& at, const Shot& image, int percent = 95) {
    ASSERT_GT(image.width, 0);
    int same = 0, total = 0;
    for (int y = at.top + 2; y < at.bottom - 2; y += 3) {
      for (int x = at.left + 2; x < at.right - 2; x += 3) {
        int ix = static_cast<int>((x - at.left) * static_cast<long long>(image.width) / (at.right - at.left));
        int iy = static_cast<int>((y - at.top) * static_cast<long long>(image.height) / (at.bottom - at.top));
        uint32_t want = image.At(ix, iy);
        if ((image.pixels[static_cast<size_t>(iy) * image.width + ix] >> 24) != 0xFF) continue;  // blended
        ++total;
        same += drawtest::SameColour(shot.At(x, y), want, 12) ? 1 : 0;
      }
    }
    ASSERT_GT(total, 0);
    EXPECT_GE(same * 100 / total, percent) << same << " of " << total;
  }

  // The title text is drawn: white ink, anti-aliased, where the label is.
  static void ExpectText(const Shot& shot, const RECT& at, uint32_t colour, int minimumInk) {
    EXPECT_GE(shot.Count(at, colour, 40), minimumInk);
    EXPECT_GT(shot.Colours(at), 4);  // glyph edges are blended
  }
};

TEST_F(LayoutDrawTest, InstallerMainPage) {
  DrawWindow w(L"MxInstallMainWnd.xml");
  Shot shot = OpenAndShoot(w, 740, 460, "install_main");
  EXPECT_EQ(shot.At(400, 20), kBackground);   // caption bar
  EXPECT_EQ(shot.At(400, 440), kBackground);  // below the options row
  ExpectImage(shot, RECT{0, 40, 740, 270}, drawtest::SkinImage("install/banner.png"));
  ExpectImage(shot, w.Find(L"ButtonInstall")->GetPos(), drawtest::SkinImage("install/install_normal.png"), 85);
  ExpectImage(shot, w.Find(L"CheckBoxAgreeProtocal")->GetPos(), drawtest::SkinImage("install/check_on.png"));
  ExpectImage(shot, w.Find(L"ButtonChangeStyle")->GetPos(), drawtest::SkinImage("install/defaultStyle.png"));
  ExpectText(shot, RECT{16, 0, 316, 40}, kWhite, 60);                // "Vantorix 安装向导"
  ExpectText(shot, w.Find(L"ButtonInstall")->GetPos(), kWhite, 60);  // "立即安装" over the image
  ExpectText(shot, w.Find(L"ButtonProtocal")->GetPos(), 0xFF2F80ED, 30);
}

TEST_F(LayoutDrawTest, ChineseTitleIsDrawnWithGlyphsOfTheMappedFont) {
  // The skin's font name reaches the installed CJK font, which has the glyphs.
  LoadFontConfiguration();
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(map);
  PangoFontDescription* desc = pango_font_description_from_string("Microsoft YaHei 12");
  PangoFont* font = pango_font_map_load_font(map, context, desc);
  ASSERT_NE(font, nullptr);
  PangoFontDescription* used = pango_font_describe(font);
  EXPECT_STREQ(pango_font_description_get_family(used), "WenQuanYi Micro Hei");
  for (gunichar ch : {0x5B89u, 0x88C5u, 0x5411u, 0x5BFCu}) EXPECT_TRUE(pango_font_has_char(font, ch)) << ch;
  pango_font_description_free(used);
  g_object_unref(font);
  pango_font_description_free(desc);
  g_object_unref(context);

  DrawWindow w(L"MxInstallMainWnd.xml");
  OpenLayout(w);
  Shot shot = Capture(w.GetHWND());
  // Each of the four characters has its own ink: glyphs, not four equal boxes.
  const TFontInfoUI* f = w.Manager().GetFontInfo(1);
  int left = 16 + w.Manager().MeasureText(CDuiString(L"Vantorix "), f, 0, UITEXT_SINGLELINE).cx;
  int cell = w.Manager().MeasureText(CDuiString(L"安"), f, 0, UITEXT_SINGLELINE).cx;
  ASSERT_GT(cell, 8);
  std::vector<std::vector<bool>> ink;
  for (int i = 0; i < 4; ++i) {
    std::vector<bool> mask;
    for (int y = 8; y < 32; ++y) {
      for (int x = left + i * cell; x < left + (i + 1) * cell; ++x) mask.push_back(shot.At(x, y) != kBackground);
    }
    ink.push_back(mask);
    EXPECT_GT(std::count(mask.begin(), mask.end(), true), cell * 2) << "character " << i;
  }
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) {
      int differ = 0;
      for (size_t k = 0; k < ink[i].size(); ++k) differ += ink[i][k] != ink[j][k] ? 1 : 0;
      EXPECT_GT(differ, cell * 2) << i << " and " << j;
    }
  }
}

TEST_F(LayoutDrawTest, InstallerProgressPageFillGrowsWithTheValue) {
  DrawWindow w(L"MxInstallProgressWnd.xml");
  OpenLayout(w);
  ExpectOnScreen(w.GetHWND(), 740, 460);
  auto* progress = static_cast<CProgressUI*>(w.Find(L"Progress")->GetInterface(L"Progress"));
  ASSERT_NE(progress, nullptr);
  RECT bar = progress->GetPos();
  ASSERT_EQ(bar.right - bar.left, 660);
  Shot fore = drawtest::SkinImage("install/progress_fore.png");
  uint32_t fill = fore.At(300, 4);
  int row = (bar.top + bar.bottom) / 2;
  RECT line = {bar.left, row, bar.right, row + 1};
  std::vector<int> filled;
  for (int value : {0, 30, 70, 100}) {
    progress->SetValue(value);
    Shot shot = Capture(w.GetHWND());
    if (value == 30) shot.Save("install_progress_30");
    filled.push_back(shot.Count(line, fill, 8));
    // The fill ends at the value.
    int end = bar.left + 660 * value / 100;
    if (value > 0 && value < 100) {
      EXPECT_TRUE(drawtest::SameColour(shot.At(end - 6, row), fill, 8)) << value;
      EXPECT_FALSE(drawtest::SameColour(shot.At(end + 6, row), fill, 8)) << value;
    }
  }
  EXPECT_EQ(filled[0], 0);
  EXPECT_NEAR(filled[1], 660 * 30 / 100, 12);
  EXPECT_NEAR(filled[2], 660 * 70 / 100, 12);
  EXPECT_NEAR(filled[3], 660, 12);
  // The fore image's rounded start is there at every value: it is cut, not squeezed.
  static_cast<CLabelUI*>(w.Find(L"LabelInstallText"))->SetText(L"正在安装 70%");
  progress->SetValue(70);
  Shot shot = Capture(w.GetHWND());
  shot.Save("install_progress");
  EXPECT_FALSE(drawtest::SameColour(shot.At(bar.left, bar.top), fill, 8));  // the rounded corner
  ExpectText(shot, w.Find(L"LabelInstallText")->GetPos(), 0xFFBFBFBF, 40);
}

TEST_F(LayoutDrawTest, InstallerFinishedPage) {
  DrawWindow w(L"MxInstallCompleteWnd.xml");
  Shot shot = OpenAndShoot(w, 740, 460, "install_complete");
  ExpectImage(shot, RECT{0, 40, 740, 270}, drawtest::SkinImage("install/banner.png"));
  ExpectImage(shot, w.Find(L"ButtonQuickStart")->GetPos(), drawtest::SkinImage("install/install_normal.png"), 85);
  ExpectText(shot, RECT{0, 270, 740, 310}, kWhite, 80);  // "安装完成", bold 18
  EXPECT_EQ(shot.At(20, 440), kBackground);
}

TEST_F(LayoutDrawTest, AgreementPageWrapsTheTextInTheRichEdit) {
  DrawWindow w(L"MxInstallProtocal.xml");
  OpenLayout(w);
  ExpectOnScreen(w.GetHWND(), 600, 460);
  auto* edit = static_cast<CRichEditUI*>(w.Find(L"RichEditProtocal")->GetInterface(L"RichEdit"));
  ASSERT_NE(edit, nullptr);
  std::wstring text = L"用户许可协议\n";
  for (int i = 1; i <= 40; ++i) {
    text += L"第" + std::to_wstring(i) +
            L"条 本软件的使用者应当遵守本协议的全部条款，并在使用过程中保护自己的数据。Vantorix reserves every "
            L"right not granted here.\n";
  }
  edit->SetText(text.c_str());
  Shot shot = Capture(w.GetHWND());
  shot.Save("install_agreement");
  // Wrapped lines fill the width, and a thumb shows there is more below.
  RECT pos = edit->GetPos();
  EXPECT_GT(edit->GetLineCount(), 80);
  CScrollBarUI* bar = edit->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_GT(bar->GetScrollRange(), 0);
  RECT thumb = bar->ThumbRect();
  EXPECT_GT(shot.Count(RECT{thumb.left + 1, thumb.top, thumb.right - 1, thumb.bottom}, 0xFFA0A4B0, 6), 10);
  ExpectText(shot, RECT{pos.left, pos.top, pos.right - 20, pos.top + 120}, 0xFFBFBFBF, 200);
  // Text ends before the scroll bar: nothing is drawn over it.
  EXPECT_EQ(shot.Count(RECT{bar->GetPos().left, thumb.bottom + 2, bar->GetPos().right, pos.bottom}, 0xFFBFBFBF, 30),
            0);
  ExpectImage(shot, w.Find(L"ButtonConfirm")->GetPos(), drawtest::SkinImage("common/btn_normal.png"), 85);
}

TEST_F(LayoutDrawTest, MessageBox) {
  DrawWindow w(L"MxMessageWnd.xml");
  w.on_init = [](DrawWindow& box) {
    box.Find(L"LabelTitle")->SetText(L"提示");
    box.Find(L"TextContent")->SetText(L"安装目录所在磁盘空间不足，请选择其他目录后重试。");
  };
  Shot shot = OpenAndShoot(w, 500, 250, "message_box");
  EXPECT_EQ(shot.At(0, 100), 0xFF3C4256);  // the one-pixel border
  EXPECT_EQ(shot.At(2, 100), kBackground);
  ExpectImage(shot, w.Find(L"ButtonYes")->GetPos(), drawtest::SkinImage("common/btn_normal.png"), 85);
  ExpectImage(shot, w.Find(L"ButtonNo")->GetPos(), drawtest::SkinImage("common/btn_second.png"), 85);
  ExpectImage(shot, w.Find(L"ButtonClose")->GetPos(), drawtest::SkinImage("common/close_normal.png"));
  ExpectText(shot, w.Find(L"TextContent")->GetPos(), 0xFFDADDE5, 150);
  ExpectText(shot, w.Find(L"LabelTitle")->GetPos(), kWhite, 30);
}

TEST_F(LayoutDrawTest, UpdaterWindow) {
  UseUpdateSkin();
  DrawWindow w(L"MxUpdateWnd.xml");
  w.on_init = [](DrawWindow& u) {
    u.Find(L"LabelFeature")->SetText(L"发现新版本 2.1.0");
    u.Find(L"TextUpdateDetail")->SetText(L"1. 修复了下载中断后无法继续的问题\n2. 安装速度更快");
    static_cast<CProgressUI*>(u.Find(L"ProgressUpdate"))->SetValue(45);
  };
  Shot shot = OpenAndShoot(w, 520, 380, "update");
  ExpectImage(shot, RECT{0, 40, 520, 140}, drawtest::SkinImage("update/update_banner.png"));
  ExpectImage(shot, w.Find(L"ButtonCancel")->GetPos(), drawtest::SkinImage("common/btn_second.png"), 85);
  ExpectText(shot, w.Find(L"LabelFeature")->GetPos(), kWhite, 60);
  ExpectText(shot, w.Find(L"TextUpdateDetail")->GetPos(), 0xFFBFBFBF, 60);
  RECT bar = w.Find(L"ProgressUpdate")->GetPos();
  uint32_t fill = drawtest::SkinImage("update/update_progress_fore.png").At(300, 4);
  int row = (bar.top + bar.bottom) / 2;
  EXPECT_NEAR(shot.Count(RECT{bar.left, row, bar.right, row + 1}, fill, 8), (bar.right - bar.left) * 45 / 100, 12);
}

}  // namespace
