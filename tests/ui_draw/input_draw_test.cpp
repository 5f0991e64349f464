// Pointer and keyboard from the X server, driven by xdotool: hot and
// pushed button images, caption drags, the custom-section toggle, typing
// into the edit control, the rich edit's wheel and thumb, and a modal
// window's owner taking no input.
#include "draw_fixture.h"
#include "host_text.h"

using namespace DuiLib;
using drawtest::DrawWindow;
using drawtest::Shot;

namespace {

// Each test opens a layout at (60, 40), moves the real pointer or types with xdotool through the X
// server, and then checks either pixels read back from the screen or the notifications the window
// recorded.
class InputDrawTest : public drawtest::DrawingTest {
 protected:
  // owner is passed on to DrawWindow::Open, which the modal test needs, and the helper returns
  // only after "windowinit" has come.
  void Open(DrawWindow& w, HWND owner = nullptr) {
    ASSERT_NE(w.Open(60, 40, owner), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return w.Inited(); }));
  }
  // Appends the extra arguments to a copy of the first list, so that a pointer move and a click or
  // key run as one xdotool command, e.g. MoveTo(hwnd, button) followed by {"click", "1"}.
  std::vector<std::string> Then(std::vector<std::string> first, const std::vector<std::string>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
  }
  static uint32_t Centre(const Shot& image) { return image.At(image.width / 2, image.height / 2 + 8); }
};

// Each state image is read at one point, (12, 25), and that point is compared with the same offset
// inside the button on screen, so the check shows which state's image is drawn.
TEST_F(InputDrawTest, ButtonShowsHotAndPushedImagesUnderThePointer) {
  DrawWindow w(L"MxInstallMainWnd.xml");
  Open(w);
  HWND hwnd = w.GetHWND();
  CControlUI* button = w.Find(L"ButtonInstall");
  const RECT& rc = button->GetPos();
  // A point of the image away from the text.
  int x = rc.left + 12, y = rc.top + 25;
  uint32_t normal = drawtest::SkinImage("install/install_normal.png").At(12, 25);
  uint32_t hot = drawtest::SkinImage("install/install_hot.png").At(12, 25);
  uint32_t pushed = drawtest::SkinImage("install/install_pushed.png").At(12, 25);
  // The states must differ at the sampled point, or the hot and pushed checks below would pass
  // without anything changing.
  ASSERT_NE(normal, hot);
  ASSERT_NE(hot, pushed);
  EXPECT_EQ(Capture(hwnd).At(x, y), normal);

  ASSERT_TRUE(Xdotool(MoveTo(hwnd, button)));
  // The capture is taken again on every poll, because the hot image appears only after the motion
  // event has been handled and painted; on failure the pixel actually seen is printed in hex.
  ASSERT_TRUE(PumpUntil([&] { return Capture(hwnd).At(x, y) == hot; })) << std::hex << Capture(hwnd).At(x, y);
  Capture(hwnd).Save("button_hot");
  // Only the button was painted again, not the window.
  RECT painted = Backend().LastPaintArea(hwnd);
  EXPECT_EQ(painted.left, rc.left);
  EXPECT_EQ(painted.top, rc.top);
  EXPECT_EQ(painted.right, rc.right);
  EXPECT_EQ(painted.bottom, rc.bottom);

  // A press alone shows the pushed image but gives no "click"; the click comes on release, and the
  // button then looks hot because the pointer is still over it.
  ASSERT_TRUE(Xdotool({"mousedown", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return Capture(hwnd).At(x, y) == pushed; })) << std::hex << Capture(hwnd).At(x, y);
  Capture(hwnd).Save("button_pushed");
  EXPECT_FALSE(w.Saw(L"click ButtonInstall"));

  ASSERT_TRUE(Xdotool({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return w.Saw(L"click ButtonInstall"); }));
  EXPECT_EQ(Capture(hwnd).At(x, y), hot);

  // The check box shows its state's image; a disabled button its own.
  CControlUI* check = w.Find(L"CheckBoxAgreeProtocal");
  const RECT& box = check->GetPos();
  uint32_t on = drawtest::SkinImage("install/check_on.png").At(8, 8);
  uint32_t off = drawtest::SkinImage("install/check_off.png").At(8, 8);
  ASSERT_NE(on, off);
  // The layout starts with the box checked, so one click must turn it off.
  EXPECT_EQ(Capture(hwnd).At(box.left + 8, box.top + 8), on);
  ASSERT_TRUE(Xdotool(Then(MoveTo(hwnd, check), {"click", "1"})));
  ASSERT_TRUE(PumpUntil([&] { return w.Saw(L"selectchanged CheckBoxAgreeProtocal"); }));
  EXPECT_EQ(Capture(hwnd).At(box.left + 8, box.top + 8), off);
  // There is no pump between SetEnabled and Capture, so this check relies on the disabled image
  // already being on screen when it is read.
  button->SetEnabled(false);
  EXPECT_EQ(Capture(hwnd).At(x, y), drawtest::SkinImage("install/install_disabled.png").At(12, 25));
  Capture(hwnd).Save("button_disabled_check_off");
  button->SetEnabled(true);

  // Leaving the window takes the hot look away.
  ASSERT_TRUE(Xdotool({"mousemove", "1000", "900"}));
  ASSERT_TRUE(PumpUntil([&] { return Capture(hwnd).At(x, y) == normal; }));
  // The messages carried the pointer's screen position.
  DWORD pos = ::GetMessagePos();
  EXPECT_EQ(static_cast<short>(LOWORD(pos)), 1000);
  EXPECT_EQ(static_cast<short>(HIWORD(pos)), 900);
}

// The press at client point (400, 20) hits the title bar, and the moves add up to (100, 80), so
// the window at (60, 40) should end at (160, 120), with the X server agreeing and the width still
// 740.
TEST_F(InputDrawTest, CaptionDragMovesTheWindowAndADragOnAButtonDoesNot) {
  DrawWindow w(L"MxInstallMainWnd.xml");
  Open(w);
  HWND hwnd = w.GetHWND();
  // The title bar (not the close button) answers HTCAPTION.
  ASSERT_TRUE(Xdotool(Then(MoveTo(hwnd, 400, 20), {"mousedown", "1", "mousemove_relative", "--", "40", "30",
                                                       "mousemove_relative", "--", "60", "50", "mouseup", "1"})));
  ASSERT_TRUE(PumpUntil([&] {
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    return rc.left == 160 && rc.top == 120;
  }));
  RECT geometry = XGeometry(hwnd);
  EXPECT_EQ(geometry.left, 160);
  EXPECT_EQ(geometry.top, 120);
  EXPECT_EQ(geometry.right - geometry.left, 740);

  // Pressed on the install button, the same drag leaves the window in place.
  ASSERT_TRUE(Xdotool(Then(MoveTo(hwnd, w.Find(L"ButtonInstall")),
                           {"mousedown", "1", "mousemove_relative", "--", "50", "40", "mouseup", "1"})));
  RECT after;
  ::GetWindowRect(hwnd, &after);
  EXPECT_EQ(after.left, 160);
  EXPECT_EQ(after.top, 120);
  EXPECT_EQ(XGeometry(hwnd).left, 160);
  EXPECT_FALSE(w.Saw(L"click ButtonInstall"));  // released outside the button
}

// The handler flips the custom section: the client area goes from 460 to 550, which is the
// 90-pixel section added below the first page, and back again on a second click.
TEST_F(InputDrawTest, CustomToggleMakesTheWindowTallerOnScreen) {
  DrawWindow w(L"MxInstallMainWnd.xml");
  // The installer's own toggle: the custom section below the first page.
  w.on_notify = [](DrawWindow& page, TNotifyUI& msg) {
    if (msg.sType != L"click" || msg.pSender->GetName() != L"ButtonCustom") return;
    bool open = !page.Find(L"VerticalLayoutCustom")->IsVisible();
    page.ResizeClient(740, open ? 550 : 460);
    page.Find(L"VerticalLayoutOverall")->SetFixedHeight(open ? 550 : 460);
    page.Find(L"VerticalLayoutCustom")->SetFixedHeight(open ? 90 : 0);
    page.Find(L"VerticalLayoutCustom")->SetVisible(open);
  };
  Open(w);
  HWND hwnd = w.GetHWND();
  RECT geometry = XGeometry(hwnd);
  EXPECT_EQ(geometry.right - geometry.left, 740);
  EXPECT_EQ(geometry.bottom - geometry.top, 460);

  ASSERT_TRUE(Xdotool(Then(MoveTo(hwnd, w.Find(L"ButtonCustom")), {"click", "1"})));
  // The resize reaches the X server asynchronously, so the X geometry is polled rather than read
  // once.
  ASSERT_TRUE(PumpUntil([&] { return XGeometry(hwnd).bottom - XGeometry(hwnd).top == 550; }));
  EXPECT_EQ(XGeometry(hwnd).right - XGeometry(hwnd).left, 740);
  Shot shot = Capture(hwnd);
  shot.Save("install_main_custom");
  ASSERT_EQ(shot.height, 550);
  // The directory row is drawn in the new part.
  EXPECT_EQ(shot.At(5, 500), 0xFF262B3B);
  RECT edit = w.Find(L"EditDirectory")->GetPos();
  // The edit's top must lie below 460, showing it was laid out in the new part, and its fill
  // colour must cover more than 1000 pixels.
  EXPECT_GT(edit.top, 460);
  EXPECT_GT(shot.Count(RECT{edit.left, edit.top, edit.right, edit.bottom}, 0xFF2C3142, 0), 1000);

  ASSERT_TRUE(Xdotool(Then(MoveTo(hwnd, w.Find(L"ButtonCustom")), {"click", "1"})));
  ASSERT_TRUE(PumpUntil([&] { return XGeometry(hwnd).bottom - XGeometry(hwnd).top == 460; }));
}

TEST_F(InputDrawTest, TypingIntoTheEditControl) {
  DrawWindow w(L"MxInstallMainWnd.xml");
  // The custom section is opened before the window is shown, and the text "C:\Program Files" is 16
  // characters long.
  w.on_init = [](DrawWindow& page) {
    page.ResizeClient(740, 550);
    page.Find(L"VerticalLayoutOverall")->SetFixedHeight(550);
    page.Find(L"VerticalLayoutCustom")->SetFixedHeight(90);
    page.Find(L"VerticalLayoutCustom")->SetVisible(true);
    page.Find(L"EditDirectory")->SetText(L"C:\\Program Files");
  };
  Open(w);
  HWND hwnd = w.GetHWND();
  auto* edit = static_cast<CEditUI*>(w.Find(L"EditDirectory")->GetInterface(L"Edit"));
  ASSERT_NE(edit, nullptr);
  Shot before = Capture(hwnd);

  // A click after the text puts the caret at its end; typing goes there.
  const RECT& rc = edit->GetPos();
  // The click lands 20 pixels left of the edit's right edge, past the end of the text, so the
  // caret goes to index 16, the end.
  ASSERT_TRUE(Xdotool(Then(MoveTo(hwnd, rc.right - 20, (rc.top + rc.bottom) / 2), {"click", "1"})));
  ASSERT_TRUE(PumpUntil([&] { return edit->IsFocused(); }));
  EXPECT_EQ(edit->GetCaret(), 16);
  // "\Vantorix" adds 9 characters, making the text 25 characters; the 20 ms delay gives each key
  // event time to be handled.
  ASSERT_TRUE(Xdotool({"type", "--delay", "20", "\\Vantorix"}));
  ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == L"C:\\Program Files\\Vantorix"; }))
      << win32::HostUtf8(edit->GetText().str());
  Capture(hwnd).Save("edit_typed");

  // Left twice (before "ix"), Backspace, Delete, End and a character;
  // then Home and Shift+End select everything.
  ASSERT_TRUE(Xdotool({"key", "--delay", "20", "Left", "Left", "BackSpace", "Delete", "End", "x"}));
  ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == L"C:\\Program Files\\Vantoxx"; }))
      << win32::HostUtf8(edit->GetText().str());
  // Home followed by shift+End should select 0..24, the whole text.
  ASSERT_TRUE(Xdotool({"key", "--delay", "20", "Home", "shift+End"}));
  ASSERT_TRUE(PumpUntil([&] {
    int start, end;
    edit->GetSel(&start, &end);
    return start == 0 && end == 24;
  }));
  Shot selected = Capture(hwnd);
  selected.Save("edit_selected");
  EXPECT_GT(selected.Count(rc, 0xFF3A75C4, 4), 200);  // the selection's colour
  // Typing with a selection active replaces it, so the text becomes exactly "D:\".
  ASSERT_TRUE(Xdotool({"type", "D:\\"}));
  ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == L"D:\\"; })) << win32::HostUtf8(edit->GetText().str());
  Shot after = Capture(hwnd);
  after.Save("edit_replaced");
  // The caret is drawn right after the text.
  int caret_x = edit->GetTextPadding().left + rc.left +
                w.Manager().MeasureText(CDuiString(L"D:\\"), w.Manager().GetFontInfo(-1), 0, UITEXT_SINGLELINE).cx;
  EXPECT_GT(after.Count(RECT{caret_x - 1, rc.top, caret_x + 2, rc.bottom}, 0xFFFFFFFF, 10), 8);
  // The count of near-white pixels must differ from the first capture, showing the drawn text
  // changed.
  EXPECT_NE(before.Count(rc, 0xFFFFFFFF, 60), after.Count(rc, 0xFFFFFFFF, 60));
}

TEST_F(InputDrawTest, RichEditScrollsByTheWheelAndByItsThumb) {
  DrawWindow w(L"MxInstallProtocal.xml");
  // 80 lines are more than the view holds, so the vertical bar has a positive range.
  w.on_init = [](DrawWindow& page) {
    std::wstring text;
    for (int i = 1; i <= 80; ++i) text += L"第" + std::to_wstring(i) + L"条 许可协议的条款内容。\n";
    page.Find(L"RichEditProtocal")->SetText(text.c_str());
  };
  Open(w);
  HWND hwnd = w.GetHWND();
  auto* edit = static_cast<CRichEditUI*>(w.Find(L"RichEditProtocal")->GetInterface(L"RichEdit"));
  CScrollBarUI* bar = edit->GetVerticalScrollBar();
  ASSERT_GT(bar->GetScrollRange(), 0);
  Shot top = Capture(hwnd);

  // Three wheel notches down, one up.
  const RECT& rc = edit->GetPos();
  // Button 5 scrolls down and button 4 scrolls up, so the net is two notches; at three lines a
  // notch, a line height of 20 gives a position of 2×3×20 = 120.
  ASSERT_TRUE(Xdotool(Then(MoveTo(hwnd, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2),
                           {"click", "5", "click", "5", "click", "5", "click", "4"})));
  ASSERT_TRUE(PumpUntil([&] { return bar->GetScrollPos() == 2 * 3 * edit->GetLineHeight(); }))
      << bar->GetScrollPos();
  Shot wheeled = Capture(hwnd);
  wheeled.Save("agreement_wheel");
  EXPECT_NE(top.pixels, wheeled.pixels);

  // The thumb dragged to the bottom shows the end of the text.
  RECT thumb = bar->ThumbRect();
  int x = (thumb.left + thumb.right) / 2, y = (thumb.top + thumb.bottom) / 2;
  // "mousemove --window" takes coordinates relative to the window's X window; a target 100 pixels
  // below the edit's bottom is past the bar's end, so the position is pinned at the range.
  ASSERT_TRUE(Xdotool(Then(MoveTo(hwnd, x, y), {"mousedown", "1", "mousemove", "--window",
                                                 std::to_string(Backend().XWindowOf(hwnd)), std::to_string(x),
                                                 std::to_string(rc.bottom + 100), "mouseup", "1"})));
  ASSERT_TRUE(PumpUntil([&] { return bar->GetScrollPos() == bar->GetScrollRange(); })) << bar->GetScrollPos();
  Shot bottom = Capture(hwnd);
  bottom.Save("agreement_thumb_bottom");
  RECT moved = bar->ThumbRect();
  EXPECT_EQ(moved.bottom, bar->GetPos().bottom);
  EXPECT_GT(bottom.Count(RECT{moved.left + 1, moved.top, moved.right - 1, moved.bottom}, 0xFFA0A4B0, 6), 10);

  // And back up by half the travel.
  x = (moved.left + moved.right) / 2;
  y = (moved.top + moved.bottom) / 2;
  // The travel is the bar's height minus the thumb's; dragging up by half of it should land near
  // half the range, within a tolerance of range/10 + 2, e.g. 102 for a range of 1000.
  int travel = bar->GetHeight() - (moved.bottom - moved.top);
  ASSERT_TRUE(Xdotool(Then(MoveTo(hwnd, x, y), {"mousedown", "1", "mousemove", "--window",
                                                 std::to_string(Backend().XWindowOf(hwnd)), std::to_string(x),
                                                 std::to_string(y - travel / 2), "mouseup", "1"})));
  ASSERT_TRUE(PumpUntil([&] { return bar->GetScrollPos() < bar->GetScrollRange(); }));
  EXPECT_NEAR(bar->GetScrollPos(), bar->GetScrollRange() / 2, bar->GetScrollRange() / 10 + 2);
}

TEST_F(InputDrawTest, OwnerOfAModalWindowTakesNoInput) {
  DrawWindow owner(L"MxInstallMainWnd.xml");
  Open(owner);
  DrawWindow box(L"MxMessageWnd.xml");
  // The box is placed at (900, 700) and owned by the first window.
  ASSERT_NE(box.Open(900, 700, owner.GetHWND()), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return box.Inited(); }));
  // As ShowModal does: the owner is disabled while the box runs.
  ::EnableWindow(owner.GetHWND(), FALSE);
  // The click on the disabled owner comes first; once the box's later click has been seen, the
  // owner's earlier click has been handled too, so a missing note means it was ignored.
  ASSERT_TRUE(Xdotool(Then(MoveTo(owner.GetHWND(), owner.Find(L"ButtonInstall")), {"click", "1"})));
  ASSERT_TRUE(Xdotool(Then(MoveTo(box.GetHWND(), box.Find(L"ButtonYes")), {"click", "1"})));
  ASSERT_TRUE(PumpUntil([&] { return box.Saw(L"click ButtonYes"); }));
  EXPECT_FALSE(owner.Saw(L"click ButtonInstall"));
  // Enabled again, it takes clicks.
  ::EnableWindow(owner.GetHWND(), TRUE);
  ASSERT_TRUE(Xdotool(Then(MoveTo(owner.GetHWND(), owner.Find(L"ButtonInstall")), {"click", "1"})));
  ASSERT_TRUE(PumpUntil([&] { return owner.Saw(L"click ButtonInstall"); }));
}

}  // namespace
