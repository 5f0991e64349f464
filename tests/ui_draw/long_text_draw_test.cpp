// Release notes of 100,000 lines in the updater's scrolling text: they
// appear (up to the shown limit and an ellipsis), the window still answers
// a click within a second, and paints reuse the laid-out text.
#include "draw_fixture.h"

#include <chrono>
#include <cwchar>
#include <string>

using namespace DuiLib;
using drawtest::DrawWindow;
using drawtest::Shot;

namespace {

// Release notes of 100,000 lines: sentences, or short numbered lines (as
// many different paragraphs as the shown limit holds).
class LongTextDrawTest : public drawtest::DrawingTest, public ::testing::WithParamInterface<const wchar_t*> {
 protected:
  static double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

std::wstring Lines(int count, const std::wstring& word) {
  std::wstring text;
  for (int i = 1; i <= count; ++i) text += L"第" + std::to_wstring(i) + word + L"\n";
  return text;
}

TEST_P(LongTextDrawTest, HundredThousandLinesAppearAndTheWindowAnswersAClickWithinASecond) {
  UseUpdateSkin();
  DrawWindow w(L"MxUpdateWnd.xml");
  ASSERT_NE(w.Open(60, 40), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return w.Inited(); }));
  HWND hwnd = w.GetHWND();
  auto* notes = static_cast<CRichEditUI*>(w.Find(L"TextUpdateDetail")->GetInterface(L"RichEdit"));
  ASSERT_NE(notes, nullptr);
  CControlUI* cancel = w.Find(L"ButtonCancel");
  ASSERT_TRUE(Xdotool(MoveTo(hwnd, cancel)));
  Shot empty = Capture(hwnd);

  std::wstring text = Lines(100000, GetParam());
  auto start = std::chrono::steady_clock::now();
  notes->SetText(text.c_str());
  std::vector<std::string> click = {"click", "1"};
  ASSERT_TRUE(Xdotool(click));
  ASSERT_TRUE(PumpUntil([&] { return w.Saw(L"click ButtonCancel"); }));
  double answered = SecondsSince(start);
  EXPECT_LT(answered, 1.0);
  printf("laid out, painted and clicked in %.3f s\n", answered);

  // What shows: the start of the text, cut with an ellipsis.
  EXPECT_EQ(notes->GetText().str(), text);
  EXPECT_EQ(notes->GetShownText().size(), CRichEditUI::ShownTextLimit + 1);
  EXPECT_EQ(notes->GetShownText().back(), L'\u2026');
  RECT area = notes->GetPos();
  Shot shown = Capture(hwnd);
  shown.Save(std::string("update_long_notes_") + std::to_string(wcslen(GetParam())));
  EXPECT_GT(shown.Count(area, 0xFFBFBFBF, 40), empty.Count(area, 0xFFBFBFBF, 40) + 100);

  // Paints and scrolling use the kept layout; the end of the shown text can
  // be reached.
  int layouts = notes->GetLayoutCount();
  CScrollBarUI* bar = notes->GetVerticalScrollBar();
  ASSERT_GT(bar->GetScrollRange(), 0);
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) {
    bar->SetScrollPos(bar->GetScrollRange() * i / 19);
    Settle();
  }
  EXPECT_LT(SecondsSince(start), 2.0);
  EXPECT_EQ(notes->GetLayoutCount(), layouts);
  Shot end = Capture(hwnd);
  end.Save(std::string("update_long_notes_end_") + std::to_string(wcslen(GetParam())));
  EXPECT_NE(end.pixels, shown.pixels);
  EXPECT_GT(end.Count(area, 0xFFBFBFBF, 40), 20);
}

INSTANTIATE_TEST_SUITE_P(Notes, LongTextDrawTest, ::testing::Values(L"行：修复了若干问题", L""),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) {
                           return info.index == 0 ? std::string("Sentences") : std::string("NumberedLines");
                         });

}  // namespace
