// Layout computation and hit testing over trees built from layout XML.
#include "UIlib.h"
#include "host_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace DuiLib;

namespace {

std::unique_ptr<CControlUI> Build(const std::string& xml, CPaintManagerUI* manager = nullptr) {
  CDialogBuilder builder;
  return std::unique_ptr<CControlUI>(builder.CreateFromText(xml, L"test.xml", nullptr, manager));
}

CControlUI* Named(CControlUI* root, const wchar_t* name) {
  CControlUI* found = nullptr;
  root->ForEach([&](CControlUI* c) {
    if (found == nullptr && c->GetName() == name) found = c;
  });
  return found;
}

struct Rect {
  LONG l, t, r, b;
};

void ExpectPos(CControlUI* root, const wchar_t* name, Rect want) {
  CControlUI* c = Named(root, name);
  ASSERT_NE(c, nullptr) << "no control " << win32::HostUtf8(name);
  const RECT& rc = c->GetPos();
  EXPECT_EQ((std::vector<LONG>{rc.left, rc.top, rc.right, rc.bottom}), (std::vector<LONG>{want.l, want.t, want.r, want.b}))
      << win32::HostUtf8(name);
}

TEST(LayoutTest, VerticalAndHorizontalShareTheRestAmongFlexibleChildren) {
  auto root = Build(R"(<Window size="300,200">
    <VerticalLayout name="root" inset="10,10,10,10" childpadding="5">
      <Label name="top" height="30"/>
      <HorizontalLayout name="row" childpadding="4">
        <Button name="a" width="50"/>
        <Button name="b"/>
        <Button name="c"/>
        <Button name="d" width="40" height="20" padding="3,2,0,0"/>
      </HorizontalLayout>
      <Label name="hidden" height="40" visible="false"/>
      <Label name="bottom" height="20" padding="0,0,0,5"/>
      <Control name="floating" float="true" pos="100,5,150,25"/>
    </VerticalLayout></Window>)");
  ASSERT_NE(root, nullptr);
  root->SetPos(RECT{0, 0, 300, 200});
  ExpectPos(root.get(), L"root", {0, 0, 300, 200});
  ExpectPos(root.get(), L"top", {10, 10, 290, 40});
  // 180 high inside the inset: 30 + 5 + row + 5 + 20 + 5 (padding) -> row 115.
  ExpectPos(root.get(), L"row", {10, 45, 290, 160});
  // 280 wide: 50 + 4 + b + 4 + c + 4 + 3 + 40 -> b and c share 175 (87 and 88).
  ExpectPos(root.get(), L"a", {10, 45, 60, 160});
  ExpectPos(root.get(), L"b", {64, 45, 151, 160});
  ExpectPos(root.get(), L"c", {155, 45, 243, 160});
  ExpectPos(root.get(), L"d", {250, 47, 290, 67});
  ExpectPos(root.get(), L"bottom", {10, 165, 290, 185});
  ExpectPos(root.get(), L"floating", {100, 5, 150, 25});

  // Showing a hidden child takes its space from the flexible row.
  Named(root.get(), L"hidden")->SetVisible(true);
  root->SetPos(RECT{0, 0, 300, 200});
  ExpectPos(root.get(), L"row", {10, 45, 290, 115});
  ExpectPos(root.get(), L"hidden", {10, 120, 290, 160});
}

TEST(LayoutTest, FixedSizesLargerThanTheParentOverflowIt) {
  // The installer's page keeps a 550-high part inside a 460-high window.
  auto root = Build(R"(<VerticalLayout name="overall" height="460">
      <VerticalLayout name="default" height="550"><Label name="x" height="460"/><Control name="rest"/></VerticalLayout>
      <VerticalLayout name="custom" height="0" visible="false"/>
    </VerticalLayout>)");
  ASSERT_NE(root, nullptr);
  root->SetPos(RECT{0, 0, 740, 460});
  ExpectPos(root.get(), L"default", {0, 0, 740, 550});
  ExpectPos(root.get(), L"rest", {0, 460, 740, 550});

  Named(root.get(), L"default")->SetFixedHeight(460);
  Named(root.get(), L"custom")->SetFixedHeight(90);
  Named(root.get(), L"custom")->SetVisible(true);
  root->SetPos(RECT{0, 0, 740, 550});
  ExpectPos(root.get(), L"default", {0, 0, 740, 460});
  ExpectPos(root.get(), L"rest", {0, 460, 740, 460});
  ExpectPos(root.get(), L"custom", {0, 460, 740, 550});
}

TEST(LayoutTest, HitTestFindsTheTopmostControlThatTakesTheMouse) {
  auto root = Build(R"(<VerticalLayout name="root">
      <HorizontalLayout name="bar" height="40">
        <Label name="title" width="100" mouse="false"/>
        <Button name="close" width="40"/>
        <Label name="hidden" width="40" visible="false"/>
        <Label name="label" width="40"/>
      </HorizontalLayout>
      <Container name="body"><Button name="under"/><Button name="over" float="true" pos="10,10,60,30"/></Container>
    </VerticalLayout>)");
  ASSERT_NE(root, nullptr);
  root->SetPos(RECT{0, 0, 400, 300});
  struct Case {
    POINT pt;
    const wchar_t* hit;
  };
  const Case cases[] = {
      {{50, 20}, L"bar"},     // a label without mouse input lets the row take it
      {{120, 20}, L"close"},  //
      {{150, 20}, L"label"},  // the hidden label takes no space and no hits
      {{300, 20}, L"bar"},    //
      {{20, 50}, L"over"},    // float controls lie above the flow
      {{100, 100}, L"under"},
  };
  for (const Case& c : cases) {
    CControlUI* hit = root->FindControlAt(c.pt, true);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetName().str(), c.hit) << c.pt.x << "," << c.pt.y;
  }
  EXPECT_EQ(root->FindControlAt(POINT{500, 20}, true), nullptr);
}

TEST(LayoutTest, ControlsHaveTheirClassWordsAndAttributes) {
  auto root = Build(R"(<VerticalLayout>
      <Button name="b" text="确定" textcolor="#FF112233" font="1" bkimage="file='x.png' corner='1,1,1,1'"/>
      <CheckBox name="c" selected="true"/><Option name="o" group="g"/>
      <Edit name="e" text="C:\Program Files"/><Text name="t"/><Label name="l"/>
      <Progress name="p" min="0" max="100" value="150"/>
      <RichEdit name="r" vscrollbar="true"/><Control name="x" custom="kept"/>
      <Unknown name="u"/>
    </VerticalLayout>)");
  ASSERT_NE(root, nullptr);
  const std::pair<const wchar_t*, const wchar_t*> classes[] = {
      {L"b", L"Button"}, {L"c", L"CheckBox"}, {L"o", L"Option"},   {L"e", L"Edit"},   {L"t", L"Text"},
      {L"l", L"Label"},  {L"p", L"Progress"}, {L"r", L"RichEdit"}, {L"x", L"Control"}};
  for (const auto& [name, cls] : classes) {
    CControlUI* c = Named(root.get(), name);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->GetClass(), cls);
    EXPECT_NE(c->GetInterface(cls), nullptr);
  }
  EXPECT_EQ(Named(root.get(), L"u"), nullptr);
  auto* button = static_cast<CButtonUI*>(Named(root.get(), L"b")->GetInterface(L"Button"));
  EXPECT_EQ(button->GetText().str(), L"确定");
  EXPECT_EQ(button->GetTextColor(), 0xFF112233u);
  EXPECT_EQ(button->GetFont(), 1);
  EXPECT_EQ(button->GetBkImage().str(), L"x.png");
  EXPECT_TRUE(static_cast<CCheckBoxUI*>(Named(root.get(), L"c"))->GetCheck());
  EXPECT_EQ(static_cast<CProgressUI*>(Named(root.get(), L"p"))->GetValue(), 100);
  EXPECT_NE(static_cast<CRichEditUI*>(Named(root.get(), L"r"))->GetVerticalScrollBar(), nullptr);
  EXPECT_EQ(Named(root.get(), L"x")->GetCustomAttribute(L"custom").str(), L"kept");
  EXPECT_EQ(Named(root.get(), L"e")->GetText().str(), L"C:\\Program Files");
}

TEST(LayoutTest, BrokenXmlBuildsNothing) {
  EXPECT_EQ(Build("<Window><VerticalLayout></Window>"), nullptr);
  EXPECT_EQ(Build("<Window size=\"10,10\"/>"), nullptr);
  EXPECT_EQ(Build(""), nullptr);
}

}  // namespace

namespace {

// An EDITSTREAM cookie: the bytes to hand out, a few at a time.
struct Source {
  std::string data;
  size_t at = 0;
  int calls = 0;
  DWORD fail_on_call = 0;  // 1-based; 0 never
};

DWORD CALLBACK ReadSource(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* pcb) {
  auto* source = reinterpret_cast<Source*>(cookie);
  if (static_cast<DWORD>(++source->calls) == source->fail_on_call) return static_cast<DWORD>(-1);
  size_t n = std::min<size_t>(std::min<size_t>(static_cast<size_t>(cb), 7), source->data.size() - source->at);
  memcpy(buffer, source->data.data() + source->at, n);
  source->at += n;
  *pcb = static_cast<LONG>(n);
  return 0;
}

TEST(RichEditTest, StreamInShowsTheDocumentTextAndScrolls) {
  auto root = Build(R"(<VerticalLayout><RichEdit name="r" vscrollbar="true"/></VerticalLayout>)");
  ASSERT_NE(root, nullptr);
  auto* edit = static_cast<CRichEditUI*>(Named(root.get(), L"r"));
  edit->GetVerticalScrollBar()->SetFixedWidth(5);
  edit->SetTextPadding(RECT{0, 0, 25, 0});

  std::string rtf = "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0 SimSun;}}\\f0 \\'d3\\'c3\\'bb\\'a7\\'d0\\'ad\\'d2\\'e9\\par ";
  for (int i = 0; i < 60; ++i) rtf += "Line of the agreement text.\\par ";
  rtf += "}";
  Source source{rtf};
  EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&source), 0, &ReadSource};
  long read = edit->StreamIn(SF_RTF, es);
  EXPECT_EQ(es.dwError, 0u);
  std::wstring text = edit->GetText().str();
  EXPECT_EQ(read, static_cast<long>(text.size()));
  EXPECT_EQ(text.substr(0, 5), L"用户协议\n");
  EXPECT_EQ(text.size(), 5u + 60 * 28);
  EXPECT_GT(source.calls, 10);  // read through the callback until it gave nothing

  root->SetPos(RECT{0, 0, 400, 300});
  CScrollBarUI* bar = edit->GetVerticalScrollBar();
  EXPECT_EQ(bar->GetPos().right - bar->GetPos().left, 5);
  EXPECT_EQ(bar->GetPos().right, 400);
  EXPECT_GT(bar->GetScrollRange(), 0);  // sixty lines do not fit in 300 pixels
  bar->SetScrollPos(1 << 20);
  EXPECT_EQ(bar->GetScrollPos(), bar->GetScrollRange());

  // A callback error ends the stream; what came before it is shown.
  Source failing{"{\\rtf1 abcdefghijklmnop}"};
  failing.fail_on_call = 3;
  EDITSTREAM es2 = {reinterpret_cast<DWORD_PTR>(&failing), 0, &ReadSource};
  edit->StreamIn(SF_RTF, es2);
  EXPECT_EQ(es2.dwError, static_cast<DWORD>(-1));
  EXPECT_EQ(edit->GetText().str(), L"abcdefg");
  EXPECT_EQ(bar->GetScrollPos(), 0);

  // Plain text in the machine's ANSI code page (936 by default).
  Source plain{"\xB5\xDA\xD2\xBB\xD0\xD0\r\nsecond"};
  EDITSTREAM es3 = {reinterpret_cast<DWORD_PTR>(&plain), 0, &ReadSource};
  edit->StreamIn(SF_TEXT, es3);
  EXPECT_EQ(edit->GetText().str(), L"第一行\r\nsecond");
}

}  // namespace
