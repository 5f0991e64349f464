#include <gtest/gtest.h>

#include "ArchivePaths.h"
#include "SevenZipException.h"
#include "SevenZipLoader.h"

namespace {

using namespace SevenZip;
using namespace SevenZip::intl;

TEST(ArchivePaths, CombinePathAddsOneSeparator) {
  struct Case {
    const wchar_t* directory;
    const wchar_t* name;
    const wchar_t* combined;
  } cases[] = {
      {L"C:\\d", L"a\\b.txt", L"C:\\d\\a\\b.txt"},
      {L"C:\\d\\", L"a\\b.txt", L"C:\\d\\a\\b.txt"},
      {L"C:\\d/", L"a/b.txt", L"C:\\d/a/b.txt"},
      {L"", L"a/b.txt", L"a/b.txt"},
      {L"C:\\d", L"", L"C:\\d\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(CombinePath(c.directory, c.name), c.combined) << c.directory << " + " << c.name;
}

TEST(ArchivePaths, DirectoryPartEndsAtTheLaterSeparator) {
  struct Case {
    const wchar_t* path;
    const wchar_t* directory;
  } cases[] = {
      {L"name.txt", L""},        {L"x/y\\z", L"x/y\\"},     {L"x\\y/z", L"x\\y/"},
      {L"C:\\d\\a.txt", L"C:\\d\\"}, {L"a/b/c", L"a/b/"}, {L"dir\\", L"dir\\"},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetDirectoryPart(c.path), c.directory) << c.path;
}

TEST(ArchivePaths, ItemPathMustStayInsideTheDestination) {
  struct Case {
    const wchar_t* path;
    bool inside;
  } cases[] = {
      {L"a/b.txt", true},           {L"a\\b\\c.txt", true},    {L"[Content]", true},
      {L"", true},                  {L"./a.txt", true},        {L"a/../b.txt", true},
      {L"..a/b..", true},           {L"a:b", false},            {L"a/./../../x", false},
      {L"../x.txt", false},         {L"..\\x.txt", false},     {L"a/../../x.txt", false},
      {L"..", false},               {L"/etc/passwd", false},   {L"\\x.txt", false},
      {L"\\\\server\\share\\x", false}, {L"C:\\x.txt", false}, {L"C:x.txt", false},
      {L"c:/x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPathInsideDestination(c.path), c.inside) << c.path;
}

TEST(ArchivePaths, ItemNamesLoseTheirTrailingDotsAndBlanks) {
  struct Case {
    const wchar_t* path;
    const wchar_t* trimmed;  // null: refused
  } cases[] = {
      {L"dirb /f.txt", L"dirb/f.txt"},   {L"a. \\b.txt. ", L"a\\b.txt"}, {L"x../y", L"x/y"},
      {L"a/./../b", L"a/./../b"},        {L"dir/", L"dir/"},              {L"..a/b..c", L"..a/b..c"},
      {L"a b/c d.txt", L"a b/c d.txt"},  {L"[Content]", L"[Content]"},    {L"", L""},
      {L"a/.../b", nullptr},             {L". /x", nullptr},              {L"a/ ", nullptr},
      {L"...", nullptr},
  };
  for (const auto& c : cases) {
    std::wstring path = c.path;
    EXPECT_EQ(TrimItemPath(&path), c.trimmed != nullptr) << c.path;
    if (c.trimmed != nullptr) {
      EXPECT_EQ(path, c.trimmed) << c.path;
    }
  }
}

TEST(ArchivePaths, ItemPathsResolveAsBelowAnOrdinaryPath) {
  struct Case {
    const wchar_t* path;
    const wchar_t* resolved;
  } cases[] = {
      {L"a/b.txt", L"a\\b.txt"},        {L"a\\b\\c.txt", L"a\\b\\c.txt"}, {L"./a.txt", L"a.txt"},
      {L"a/./b//../c.txt", L"a\\c.txt"}, {L"a/../b.txt", L"b.txt"},         {L"dir/", L"dir"},
      {L"..a/b..", L"..a\\b.."},         {L"[Content]", L"[Content]"},      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveItemPath(c.path), c.resolved) << c.path;
}

TEST(Messages, FormatsLikeWindowsWidePrintf) {
  EXPECT_EQ(FormatWideString(L"Could not open archive \"%s\"", L"C:\\p\\中文.7z"), L"Could not open archive \"C:\\p\\中文.7z\"");
  EXPECT_EQ(FormatWideString(L"%s|%5s|%-3s|%c|%hs|%d%%", L"w", L"ab", L"x", L'é', "narrow", 7), L"w|   ab|x  |é|narrow|7%");
  // Longer than any first guess of the buffer.
  const std::wstring longText(5000, L'x');
  EXPECT_EQ(FormatWideString(L"<%s>", longText.c_str()), L"<" + longText + L">");
}

TEST(Messages, ErrorAndResultTexts) {
  EXPECT_EQ(GetLastErrorMessage(L"LoadLibrary", 126), L"LoadLibrary: GetLastError = 126");
  EXPECT_EQ(GetLastErrorMessage(L"X", 0xFFFFFFFFu), L"X: GetLastError = 4294967295");
  EXPECT_EQ(HResultMessage(L"Open archive", S_FALSE), L"Open archive: HRESULT = 0x00000001");
  EXPECT_EQ(HResultMessage(L"Extract archive", E_FAIL), L"Extract archive: HRESULT = 0x80004005");
  EXPECT_EQ(HResultMessage(L"CreateObject", static_cast<HRESULT>(0x8007000Au)), L"CreateObject: HRESULT = 0x8007000A");

  const SevenZipException e(L"text");
  const SevenZipException copy = e;
  EXPECT_EQ(copy.Message(), L"text");
}

TEST(Loader, FormatSelectsTheHandlerClassId) {
  struct Case {
    int format;
    uint8_t id;
  } cases[] = {{0, 0x07}, {1, 0x07}, {2, 0x01}, {3, 0xEF}, {4, 0x02}, {5, 0x03}, {6, 0xEE},
               {7, 0xE7}, {8, 0x08}, {9, 0x0A}, {10, 0x0B}, {11, 0x07}, {-1, 0x07}};
  for (const auto& c : cases) {
    const GUID expected = {0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, c.id, 0x00, 0x00}};
    EXPECT_TRUE(HandlerClassId(static_cast<CompressionFormat>(c.format)) == expected) << c.format;
  }
}

}  // namespace
