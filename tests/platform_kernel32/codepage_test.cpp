#include <windows.h>

#include <string>
#include <vector>

#include "machine_root.h"

namespace {

class CodePageTest : public testsupport::MachineRootTest {};

// Converts with an explicit length, measuring first as callers do.
std::wstring ToWide(UINT cp, const std::string& bytes, DWORD flags = 0) {
  const int needed = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (needed <= 0) return L"<fail>";
  std::vector<wchar_t> out(static_cast<size_t>(needed));
  EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), needed), needed);
  return std::wstring(out.data(), out.size());
}

std::string ToBytes(UINT cp, const std::wstring& wide, LPCSTR defaultChar = nullptr, BOOL* usedDefault = nullptr) {
  const int needed = WideCharToMultiByte(cp, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, defaultChar,
                                         usedDefault);
  if (needed <= 0) return "<fail>";
  std::vector<char> out(static_cast<size_t>(needed));
  EXPECT_EQ(WideCharToMultiByte(cp, 0, wide.data(), static_cast<int>(wide.size()), out.data(), needed, defaultChar,
                                usedDefault),
            needed);
  return std::string(out.data(), out.size());
}

TEST_F(CodePageTest, RoundTripsEachCodePage) {
  struct Case {
    UINT cp;
    std::wstring wide;
    std::string bytes;
  } cases[] = {
      {CP_UTF8, L"\u4E2D\u6587abc", "\xE4\xB8\xAD\xE6\x96\x87" "abc"},
      {CP_UTF8, L"\U0001F600", "\xF0\x9F\x98\x80"},
      {936, L"\u4E2D\u6587abc", "\xD6\xD0\xCE\xC4" "abc"},
      {936, L"\u20AC", "\x80"},
      {1252, L"caf\u00E9 \u20AC", "caf\xE9 \x80"},
      {1252, L"\u0081\u008D\u008F\u0090\u009D", "\x81\x8D\x8F\x90\x9D"},  // bytes 1252 leaves undefined
      {1252, std::wstring(L"a\0b", 3), std::string("a\0b", 3)},           // explicit length keeps NUL
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp);
    EXPECT_EQ(ToWide(c.cp, c.bytes), c.wide);
    BOOL used = TRUE;
    EXPECT_EQ(ToBytes(c.cp, c.wide, nullptr, c.cp == CP_UTF8 ? nullptr : &used), c.bytes);
    if (c.cp != CP_UTF8) {
      EXPECT_FALSE(used);
    }
  }
}

TEST_F(CodePageTest, CountsAndBufferSizes) {
  // -1: NUL-terminated, the count includes the terminator.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xE4\xB8\xAD" "a", -1, nullptr, 0), 3);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "", -1, nullptr, 0), 1);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u4E2Da", -1, nullptr, 0, nullptr, nullptr), 5);

  wchar_t wide[8];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab\0cd", -1, wide, 8), 3);
  EXPECT_EQ(std::wstring(wide), L"ab");

  // Too small a buffer fails; nothing measured for empty explicit input.
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcd", -1, wide, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  char narrow[2];
  EXPECT_EQ(WideCharToMultiByte(936, 0, L"\u4E2D", -1, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "abc", -1, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(CodePageTest, UnrepresentableCharactersTakeTheDefaultCharacter) {
  BOOL used = FALSE;
  EXPECT_EQ(ToBytes(1252, L"a\u4E2D\u6587b", nullptr, &used), "a??b");
  EXPECT_TRUE(used);
  EXPECT_EQ(ToBytes(1252, L"a\u4E2Db", "*", &used), "a*b");
  EXPECT_TRUE(used);
  // A surrogate pair is one character: one default character, not two.
  EXPECT_EQ(ToBytes(936, L"x\xD83D\xDE00y", nullptr, &used), "x?y");
  EXPECT_EQ(ToBytes(936, L"\u0E01", nullptr, &used), "?");  // Thai is not in GBK

  // UTF-8 takes no default character.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", -1, nullptr, 0, "?", nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", -1, nullptr, 0, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(CodePageTest, MalformedInputBecomesReplacementCharacter) {
  struct Case {
    UINT cp;
    std::string bytes;
    std::wstring wide;
  } cases[] = {
      {CP_UTF8, "a\xFF" "b", L"a\uFFFDb"},
      {CP_UTF8, "a\xE4\xB8", L"a\uFFFD"},      // cut sequence at the end
      {CP_UTF8, "\xC0\xAF", L"\uFFFD\uFFFD"},  // overlong
      {936, "a\x81", L"a\uFFFD"},              // lead byte without trail
      {936, "\x81\x20" "b", L"\uFFFD b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(ToWide(c.cp, c.bytes), c.wide);
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(c.cp, MB_ERR_INVALID_CHARS, c.bytes.data(), static_cast<int>(c.bytes.size()),
                                  nullptr, 0),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  }
  // A real U+FFFD in the input is not malformed.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xEF\xBF\xBD", 3, nullptr, 0), 1);
}

TEST_F(CodePageTest, SurrogatePairsAreJoined) {
  EXPECT_EQ(ToBytes(CP_UTF8, L"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\xD83D\xDE00", -1, nullptr, 0, nullptr, nullptr), 5);
  EXPECT_EQ(ToBytes(CP_UTF8, L"a\xD83D" L"b"), "a\xEF\xBF\xBD" "b");  // lone surrogate
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, L"a\xDE00", -1, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST_F(CodePageTest, AnsiAndOemCodePagesFollowTheMachine) {
  const struct {
    const char* machineJson;
    UINT ansi, oem;
    const char* chineseInAnsi;  // U+4E2D through CP_ACP
    const char* chineseInOem;   // and through CP_OEMCP
  } cases[] = {
      {"{}", 936, 936, "\xD6\xD0", "\xD6\xD0"},  // without a key: Simplified Chinese Windows
      {R"({"ansiCodePage": 65001})", 65001, 65001, "\xE4\xB8\xAD", "\xE4\xB8\xAD"},
      {R"({"ansiCodePage": 1252})", 1252, 850, "?", "?"},
      {R"({"oemCodePage": 437})", 936, 437, "\xD6\xD0", "?"},
      {R"({"ansiCodePage": 65001, "oemCodePage": 936})", 65001, 936, "\xE4\xB8\xAD", "\xD6\xD0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.machineJson);
    WriteMachineJson(c.machineJson);
    EXPECT_EQ(GetACP(), c.ansi);
    EXPECT_EQ(GetOEMCP(), c.oem);
    EXPECT_EQ(ToBytes(CP_ACP, L"\u4E2D"), c.chineseInAnsi);
    EXPECT_EQ(ToBytes(CP_OEMCP, L"\u4E2D"), c.chineseInOem);
  }
  WriteMachineJson(R"({"ansiCodePage": 1252})");
  EXPECT_EQ(ToBytes(CP_ACP, L"\u4E2D\u00E9"), "?\xE9");
  WriteMachineJson("{}");
  EXPECT_EQ(ToWide(CP_ACP, "\xD6\xD0"), L"\u4E2D");
}

}  // namespace
