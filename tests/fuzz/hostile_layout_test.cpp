// Skin layouts that are too deep or too large, and numbers out of range.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "UIlib.h"
#include "ui_attributes.h"
#include "hostile_input.h"
#include "machine_root.h"

using namespace DuiLib;

namespace {

class HostileLayoutTest : public testsupport::MachineRootTest {
 protected:
  // The framework reports to the machine's debug log.
  std::string Log() const { return testsupport::ReadHostFile(Root() + "/debug.log"); }

  std::unique_ptr<CControlUI> Build(const std::string& xml) {
    CDialogBuilder builder;
    return std::unique_ptr<CControlUI>(builder.CreateFromText(xml, L"hostile.xml", nullptr, &manager_));
  }

  CPaintManagerUI manager_;
};

// A window holding `levels` vertical layouts, one inside the other.
std::string Nested(int levels) {
  std::string xml = "<Window size=\"300,200\">";
  for (int i = 0; i < levels; ++i) xml += "<VerticalLayout>";
  for (int i = 0; i < levels; ++i) xml += "</VerticalLayout>";
  return xml + "</Window>";
}

TEST_F(HostileLayoutTest, TooDeepALayoutIsNotLoaded) {
  EXPECT_EQ(Build(hostile::Regression("layout/text-nested-20000-levels.xml")), nullptr);
  EXPECT_NE(Log().find("skin layout hostile.xml is nested deeper than 256 levels: not loaded"), std::string::npos)
      << Log();

  std::unique_ptr<CControlUI> deepest = Build(Nested(256));
  ASSERT_NE(deepest, nullptr);
  deepest->SetPos(RECT{0, 0, 300, 200});
  EXPECT_EQ(Build(Nested(257)), nullptr);
}

TEST_F(HostileLayoutTest, TooLargeALayoutIsNotLoaded) {
  std::string xml = "<Window><HorizontalLayout>";
  for (int i = 0; i < 10000; ++i) xml += "<Label width=\"32767\"/>";
  xml += "</HorizontalLayout></Window>";
  EXPECT_EQ(Build(xml), nullptr);
  EXPECT_NE(Log().find("skin layout hostile.xml holds more than 10000 elements: not loaded"), std::string::npos)
      << Log();
}

TEST_F(HostileLayoutTest, NumbersAreClampedWhenRead) {
  std::unique_ptr<CControlUI> root = Build(hostile::Regression("layout/padding-int-min.xml"));
  ASSERT_NE(root, nullptr);
  root->SetPos(RECT{0, 0, 300, 200});
  CControlUI* label = nullptr;
  root->ForEach([&](CControlUI* c) {
    if (std::wstring(c->GetClass()) == L"Label") label = c;
  });
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetPadding().top, -32767);
  EXPECT_EQ(label->GetPos().top, -32767);
  EXPECT_EQ(label->GetPos().bottom, 200);

  root = Build(hostile::Regression("layout/pos-int-min.xml"));
  ASSERT_NE(root, nullptr);
  root->SetPos(RECT{-100, -100, 300, 200});
  CControlUI* floating = nullptr;
  root->ForEach([&](CControlUI* c) {
    if (c->IsFloat()) floating = c;
  });
  ASSERT_NE(floating, nullptr);
  const RECT pos = floating->GetFloatPos();
  EXPECT_EQ(pos.left, -32767);
  EXPECT_EQ(pos.top, -32767);
  EXPECT_EQ(pos.right, 32767);
  EXPECT_EQ(pos.bottom, 32767);

  EXPECT_EQ(ParseIntAttribute(L"99999999999999"), 32767);
  EXPECT_EQ(ParseIntAttribute(L"-40000"), -32767);
  EXPECT_EQ(ParseIntAttribute(L"1234"), 1234);
  const RECT rc = ParseRectAttribute(L"1,-2,40000,-2147483649");
  EXPECT_EQ(rc.left, 1);
  EXPECT_EQ(rc.top, -2);
  EXPECT_EQ(rc.right, 32767);
  EXPECT_EQ(rc.bottom, -32767);
}

// Font sizes are clamped as the other numbers: the text of a 2,097,152 or
// a 99,999,999,999 pixel font is measured without overflow (the headless
// estimate, and pango's size * PANGO_SCALE on a display).
TEST_F(HostileLayoutTest, FontSizesAreClampedAsTheOtherNumbers) {
  for (const char* name : {"layout/font-size-2097152.xml", "layout/font-size-beyond-int.xml"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<CControlUI> root = Build(hostile::Regression(name));
    ASSERT_NE(root, nullptr);
    root->SetManager(&manager_, nullptr);
    root->SetPos(RECT{0, 0, 400, 300});
    CRichEditUI* edit = nullptr;
    root->ForEach([&](CControlUI* c) {
      if (c->GetInterface(L"RichEdit") != nullptr) edit = static_cast<CRichEditUI*>(c);
    });
    ASSERT_NE(edit, nullptr);
    EXPECT_GT(edit->GetLineCount(), 1000);
    EXPECT_GT(edit->GetVerticalScrollBar()->GetScrollRange(), 0);
    CNullRender render;
    root->DoPaint(render);
  }
  EXPECT_EQ(manager_.GetFontInfo(0)->iSize, 32767);
  EXPECT_EQ(manager_.GetFontInfo(1)->iSize, 32767);

  EXPECT_EQ(ClampFontSize(2097152), 32767);
  EXPECT_EQ(ClampFontSize(32767), 32767);
  EXPECT_EQ(ClampFontSize(13), 13);
  EXPECT_EQ(ClampFontSize(0), 12);
  EXPECT_EQ(ClampFontSize(-5), 12);
  TFontInfoUI huge;
  huge.iSize = 2147483647;
  SIZE size = EstimateTextSize(CDuiString(std::wstring(100000, L'国').c_str()), &huge, 0, 0);
  EXPECT_EQ(size.cx, 2147483647 / 2);
  EXPECT_EQ(size.cy, 32767 + 32767 / 3 + 1);
  size = EstimateTextSize(CDuiString(std::wstring(100000, L'\n').c_str()), &huge, 0, 0);
  EXPECT_EQ(size.cy, 2147483647 / 2);
}

}  // namespace
