// Directory searches with wildcards.
#include <windows.h>

#include <string>
#include <vector>

#include "files_fixture.h"

namespace {

// Every name a search returns, in order; "!<error>" when it finds nothing.
std::vector<std::wstring> Search(const wchar_t* pattern) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(pattern, &data);
  if (search == INVALID_HANDLE_VALUE) return {L"!" + std::to_wstring(GetLastError())};
  std::vector<std::wstring> names;
  do {
    names.push_back(data.cFileName);
  } while (FindNextFileW(search, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(search));
  return names;
}

std::string Narrow(const std::vector<std::wstring>& names) {
  std::string text;
  for (const auto& n : names) text += std::string(n.begin(), n.end()) + " ";
  return text;
}

TEST_F(FilesTest, WildcardsAndOrder) {
  Put("b.txt", "bb");
  Put("a.TXT", "a");
  Put("noext", "");
  Put("c.tar.7z", "");
  Put("sub/inner.txt", "");
  struct Case {
    const wchar_t* pattern;
    const char* names;
  } cases[] = {
      {L"C:\\work\\*.*", ". .. a.TXT b.txt c.tar.7z noext sub "},
      {L"C:\\work\\*", ". .. a.TXT b.txt c.tar.7z noext sub "},
      {L"C:/work/*", ". .. a.TXT b.txt c.tar.7z noext sub "},
      {L"C:\\work\\*.txt", "a.TXT b.txt "},  // case ignored in wildcard matches
      {L"C:\\work\\?.txt", "a.TXT b.txt "},
      {L"C:\\work\\*.", ". .. noext sub "},
      {L"C:\\work\\c.*", "c.tar.7z "},
      {L"C:\\work\\*.7z", "c.tar.7z "},
      {L"C:\\work\\n*.*", "noext "},
      {L"C:\\work\\b.txt", "b.txt "},  // no wildcard: that entry
      {L"C:\\work\\sub", "sub "},
      {L"C:\\work\\sub\\*.*", ". .. inner.txt "},
      {L"C:\\work\\x*", "!2 "},
      {L"C:\\work\\B.txt", "!2 "},  // names are case-sensitive here
      {L"C:\\work\\nodir\\*", "!3 "},
      {L"C:\\work\\nodir\\a.txt", "!3 "},
      {L"C:\\work\\", "!2 "},  // ends with a backslash
      {L"C:\\", "!2 "},        // a drive root
      {L"Q:\\*", "!3 "},       // no such drive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow({c.pattern}));
    EXPECT_EQ(Narrow(Search(c.pattern)), c.names);
  }
}

TEST_F(FilesTest, DriveRootHasNoDotEntries) {
  // The root of C: holds only what the test made.
  EXPECT_EQ(Narrow(Search(L"C:\\*.*")), "work ");
}

TEST_F(FilesTest, FindDataDescribesEntries) {
  Put("big.bin", std::string(70000, 'x'));
  Put("sub/x", "");
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(L"C:\\work\\big.bin", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(data.nFileSizeLow, 70000u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(std::wstring(data.cFileName), L"big.bin");
  EXPECT_TRUE(FindClose(search));
  EXPECT_FALSE(FindClose(search));  // closed once only
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  search = FindFirstFileW(L"C:\\work\\s*", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(data.nFileSizeLow, 0u);
  EXPECT_FALSE(FindNextFileW(search, &data));
  FindClose(search);

  // Non-ASCII names come back as wide text.
  Put("\xE4\xB8\xAD.txt", "");
  EXPECT_EQ(Search(L"C:\\work\\*.txt"), std::vector<std::wstring>{L"\u4E2D.txt"});
}

}  // namespace
