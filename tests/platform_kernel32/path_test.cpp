// The shell's path text helpers, on 260-character buffers.
#include <windows.h>

#include <string>

#include "files_fixture.h"

namespace {

struct Buffer {
  wchar_t text[MAX_PATH];
  explicit Buffer(const std::wstring& s) {
    std::fill(std::begin(text), std::end(text), L'#');
    std::copy(s.begin(), s.end(), text);
    text[s.size()] = 0;
  }
};

TEST(PathTextTest, AddBackslash) {
  struct Case {
    std::wstring in, out;
    bool fits;
  } cases[] = {
      {L"C:\\dir", L"C:\\dir\\", true},
      {L"C:\\dir\\", L"C:\\dir\\", true},
      {L"", L"", true},
      {L"C:/dir/", L"C:/dir/\\", true},  // "/" is no separator here
      {std::wstring(258, L'a'), std::wstring(258, L'a') + L"\\", true},
      {std::wstring(259, L'a'), std::wstring(259, L'a'), false},  // no room for the terminator
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.size());
    Buffer b(c.in);
    LPWSTR end = PathAddBackslashW(b.text);
    EXPECT_EQ(std::wstring(b.text), c.out);
    if (c.fits) {
      EXPECT_EQ(end, b.text + c.out.size());
    } else {
      EXPECT_EQ(end, nullptr);
    }
  }
}

TEST(PathTextTest, RemoveBackslashAndFileSpec) {
  struct Case {
    std::wstring in, noBackslash, noFileSpec;
    bool specRemoved;
  } cases[] = {
      {L"C:\\dir\\file.txt", L"C:\\dir\\file.txt", L"C:\\dir", true},
      {L"C:\\dir\\", L"C:\\dir", L"C:\\dir", true},
      {L"C:\\dir\\\\", L"C:\\dir\\", L"C:\\dir\\", true},
      {L"C:\\dir", L"C:\\dir", L"C:\\", true},
      {L"C:\\", L"C:\\", L"C:\\", false},
      {L"\\", L"\\", L"\\", false},
      {L"\\file", L"\\file", L"\\", true},
      {L"file.txt", L"file.txt", L"", true},
      {L"C:file.txt", L"C:file.txt", L"C:", true},
      {L"", L"", L"", false},
      {L"C:/a/b", L"C:/a/b", L"C:", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
    Buffer b(c.in);
    PathRemoveBackslashW(b.text);
    EXPECT_EQ(std::wstring(b.text), c.noBackslash);
    Buffer s(c.in);
    EXPECT_EQ(PathRemoveFileSpecW(s.text) != FALSE, c.specRemoved);
    EXPECT_EQ(std::wstring(s.text), c.noFileSpec);
  }
}

TEST(PathTextTest, RootsAndNames) {
  struct Case {
    const wchar_t* path;
    bool root, relative;
    const wchar_t* name;
    const wchar_t* extension;
  } cases[] = {
      {L"C:\\", true, false, L"C:\\", L""},
      {L"\\", true, false, L"\\", L""},
      {L"\\\\server\\share", true, false, L"share", L""},
      {L"\\\\server\\share\\", true, false, L"share\\", L""},
      {L"\\\\server\\share\\dir", false, false, L"dir", L""},
      {L"C:", false, false, L"C:", L""},
      {L"C:\\dir\\arc.tar.7z", false, false, L"arc.tar.7z", L".7z"},
      {L"dir\\file", false, true, L"file", L""},
      {L"C:\\a.b\\file", false, false, L"file", L""},
      {L".profile", false, true, L".profile", L".profile"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path, c.path + wcslen(c.path)));
    EXPECT_EQ(PathIsRootW(c.path) != FALSE, c.root);
    EXPECT_EQ(PathIsRelativeW(c.path) != FALSE, c.relative);
    EXPECT_EQ(std::wstring(PathFindFileNameW(c.path)), c.name);
    EXPECT_EQ(std::wstring(PathFindExtensionW(c.path)), c.extension);
  }
}

TEST_F(FilesTest, PathFileExistsAndIsDirectory) {
  Put("f.txt", "");
  EXPECT_TRUE(PathFileExistsW(L"C:\\work\\f.txt"));
  EXPECT_TRUE(PathFileExistsW(L"C:\\work"));
  EXPECT_TRUE(PathFileExistsW(L"C:\\work\\"));
  EXPECT_TRUE(PathFileExistsW(L"C:\\"));
  EXPECT_FALSE(PathFileExistsW(L"C:\\work\\g.txt"));
  EXPECT_FALSE(PathFileExistsW(L"Q:\\"));
  EXPECT_TRUE(PathIsDirectoryW(L"C:\\work"));
  EXPECT_FALSE(PathIsDirectoryW(L"C:\\work\\f.txt"));
}

}  // namespace
