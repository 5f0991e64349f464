// CDuiString formatting, delegates and the RTF reader of the rich edit.
#include "UIlib.h"
#include "rtf_text.h"

#include <gtest/gtest.h>

using namespace DuiLib;

namespace {

TEST(DuiStringTest, FormatUsesWideStringConversions) {
  struct Case {
    std::wstring expected;
    CDuiString actual;
  };
  auto format = [](const wchar_t* fmt, auto... args) {
    CDuiString s;
    s.Format(fmt, args...);
    return s;
  };
  const Case cases[] = {
      {L"空间：180.36MB", format(L"空间：%.2fMB", 180.36)},
      {L"可用空间：0.00GB", format(L"可用空间：%.2fGB", 0.0)},
      {L"当前版本过低，须更新至最新版v2.1.0", format(L"当前版本过低，须更新至最新版v%s", L"2.1.0")},
      {L"[  ab] [ab  ] [x]", format(L"[%4s] [%-4s] [%c]", L"ab", L"ab", L'x')},
      {L"narrow ok", format(L"narrow %S", "ok")},
      {L"下载必要组件(1.5MB/12.0MB), 请稍等...", format(L"下载必要组件(%.1fMB/%.1fMB), 请稍等...", 1.5, 12.0)},
      {L"100% 42 -7 ff", format(L"100%% %d %ld %x", 42, -7L, 255u)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual.str(), c.expected);

  // Longer than any first buffer.
  std::wstring long_text(5000, L'字');
  EXPECT_EQ(format(L"<%s>", long_text.c_str()).str(), L"<" + long_text + L">");
}

TEST(DuiStringTest, ComparesAndEdits) {
  CDuiString s(L"WindowInit");
  EXPECT_EQ(s.CompareNoCase(L"windowinit"), 0);
  EXPECT_NE(s.Compare(L"windowinit"), 0);
  EXPECT_TRUE(s == L"WindowInit");
  EXPECT_EQ((s + L"!").str(), L"WindowInit!");
  EXPECT_EQ(s.Left(6).str(), L"Window");
  EXPECT_EQ(s.Mid(6).str(), L"Init");
  EXPECT_EQ(s.Right(4).str(), L"Init");
  EXPECT_EQ(s.Find(L"Init"), 6);
  EXPECT_EQ(s.Find(L'z'), -1);
  CDuiString path(L"a/b/c");
  EXPECT_EQ(path.Replace(L"/", L"\\"), 2);
  EXPECT_EQ(path.str(), L"a\\b\\c");
  CDuiString empty(static_cast<const wchar_t*>(nullptr));
  EXPECT_TRUE(empty.IsEmpty());
}

struct Listener {
  int calls = 0;
  bool answer = true;
  TNotifyUI* last = nullptr;
  bool OnNotify(TNotifyUI* msg) {
    ++calls;
    last = msg;
    return answer;
  }
  bool OnAny(void* param) {
    ++calls;
    last = static_cast<TNotifyUI*>(param);
    return answer;
  }
};

TEST(DelegateTest, EventSourceCallsAddsAndRemoves) {
  Listener a, b;
  CEventSource event;
  EXPECT_FALSE(static_cast<bool>(event));
  event += MakeDelegate(&a, &Listener::OnNotify);
  event += MakeDelegate(&b, &Listener::OnAny);
  EXPECT_TRUE(static_cast<bool>(event));

  TNotifyUI msg;
  msg.sType = L"selectchanged";
  EXPECT_TRUE(event(&msg));
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(b.calls, 1);
  EXPECT_EQ(a.last, &msg);

  // One false answer makes the event false; every callback still runs.
  a.answer = false;
  EXPECT_FALSE(event(&msg));
  EXPECT_EQ(b.calls, 2);

  event -= MakeDelegate(&a, &Listener::OnNotify);
  EXPECT_TRUE(event(&msg));
  EXPECT_EQ(a.calls, 2);
  EXPECT_EQ(b.calls, 3);
  EXPECT_EQ(event.GetCount(), 1);
}

TEST(RtfTextTest, ReadsTheDocumentText) {
  struct Case {
    const char* name;
    std::string rtf;
    std::wstring text;
  };
  const Case cases[] = {
      {"plain paragraphs", R"({\rtf1\ansi Hello\par World\par})", L"Hello\nWorld\n"},
      {"tables and destinations are skipped",
       R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}}{\colortbl;\red255\green0\blue0;})"
       R"({\*\generator Writer 1.0;}{\info{\title T}}\f0\fs20 Text\tab end})",
       L"Text\tend"},
      {"GBK bytes in code page 936", "{\\rtf1\\ansi\\ansicpg936 \\'d3\\'c3\\'bb\\'a7\\'d0\\'ad\\'d2\\'e9}",
       L"用户协议"},
      {"Latin bytes default to 1252", R"({\rtf1\ansi caf\'e9 \'80})", L"café €"},
      {"unicode with fallback", R"({\rtf1\ansi\uc1\u21327?\u35758?\uc2\u-24576??x})",
       std::wstring(L"协议") + static_cast<wchar_t>(0xA000) + L"x"},
      {"escapes and symbols", R"({\rtf1 a\\b\{c\}\~d\line e\emdash})",
       std::wstring(L"a\\b{c}") + static_cast<wchar_t>(0xA0) + L"d\ne" + static_cast<wchar_t>(0x2014)},
      {"raw line ends are not text", "{\\rtf1 one\r\ntwo}", L"onetwo"},
      {"nested groups keep their text", R"({\rtf1 {\b bold} and {\i {italic}}})", L"bold and italic"},
      {"unbalanced braces end quietly", R"({\rtf1 text}})", L"text"},
  };
  for (const Case& c : cases) EXPECT_EQ(RtfToText(c.rtf), c.text) << c.name;
}

}  // namespace
