// The shell's path text helpers, on 260-character buffers.
#include <windows.h>

#include <string>

#include "files_fixture.h"

namespace {

// Holds a MAX_PATH-wide buffer prefilled with '#', so any character a helper leaves past the
// terminator shows up as '#' rather than zero. The string must be at most 259 characters so that
// its terminator still fits.
struct Buffer {
  wchar_t text[MAX_PATH];
  explicit Buffer(const std::wstring& s) {
    std::fill(std::begin(text), std::end(text), L'#');
    std::copy(s.begin(), s.end(), text);
    text[s.size()] = 0;
  }
};

// The buffer holds 260 characters. A 258-character path takes the backslash (258 + 1 + terminator
// = 260). A 259-character path would need 261, so it is left unchanged and the helper returns
// null.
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
      // On success the returned pointer sits on the new terminator. For example, "C:\dir" becomes
      // 7 characters, so end is text + 7, and for "" it is text itself.
      EXPECT_EQ(end, b.text + c.out.size());
    } else {
      EXPECT_EQ(end, nullptr);
    }
  }
}

// Only one trailing backslash goes, so "C:\dir\\" keeps one. Roots such as "C:\" and "\" keep
// theirs. PathRemoveFileSpecW reports false when it changed nothing, as for roots and the empty
// string.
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
    // A second buffer makes PathRemoveFileSpecW start from the original text rather than from what
    // PathRemoveBackslashW left behind.
    Buffer s(c.in);
    EXPECT_EQ(PathRemoveFileSpecW(s.text) != FALSE, c.specRemoved);
    EXPECT_EQ(std::wstring(s.text), c.noFileSpec);
  }
}

// UNC "\\server\share", with or without a trailing backslash, counts as a root, but a folder below
// it does not. "C:" alone is neither a root nor relative. The extension is taken only from the
// last name, so "a.b" in a folder name gives none, and ".profile" is entirely extension.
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
    // Each wide character is cut down to char, which suits these ASCII-only paths.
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

namespace {

// The full path GetFullPathNameW gives, computed from the text alone.
TEST_F(FilesTest, FullPathNameResolvesTheTextAndNamesDevices) {
  // Relative inputs resolve under C:\work and driveless rooted ones under C:\.
  ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\work"));
  const std::wstring verbatim = L"\\\\?\\C:\\work\\aux\\a.\\..\\x ";
  const struct {
    std::wstring in, out;
  } cases[] = {
      {L"C:\\work\\a.txt", L"C:\\work\\a.txt"},
      {L"C:/work//sub/./b/../c.txt", L"C:\\work\\sub\\c.txt"},
      {L"c:\\work\\dir.\\x. .", L"c:\\work\\dir\\x"},   // trailing dots and blanks go
      {L"C:\\work\\dir \\x", L"C:\\work\\dir \\x"},      // blanks before a separator stay
      {L"C:\\work\\folder\\", L"C:\\work\\folder\\"},
      {L"rel\\f.txt", L"C:\\work\\rel\\f.txt"},
      {L"\\top.txt", L"C:\\top.txt"},
      {L"C:\\..\\..\\x", L"C:\\x"},
      {L"C:\\work\\aux", L"\\\\.\\aux"},
      {L"C:\\work\\CON.txt", L"\\\\.\\CON"},
      {L"C:\\work\\lpt9 .log", L"\\\\.\\lpt9"},
      {L"C:\\work\\nul.", L"\\\\.\\nul"},
      {L"C:\\work\\con\\x.txt", L"C:\\work\\con\\x.txt"},  // only the last name is a device
      {L"C:\\work\\auxiliary.txt", L"C:\\work\\auxiliary.txt"},
      {L"C:\\work\\com10.txt", L"C:\\work\\com10.txt"},
      {L"C:\\work\\console.txt", L"C:\\work\\console.txt"},
      {L"C:\\work\\.profile", L"C:\\work\\.profile"},
      {verbatim, verbatim},                                // taken as written
      {L"C:\\" + std::wstring(300, L'a') + L"\\.\\b", L"C:\\" + std::wstring(300, L'a') + L"\\b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
    // 400 wide characters, because the last case resolves to 305 characters ("C:\" + 300 + "\b"),
    // past MAX_PATH.
    wchar_t buffer[400];
    LPWSTR part = nullptr;
    const DWORD length = GetFullPathNameW(c.in.c_str(), 400, buffer, &part);
    // On success the length counts the characters without the terminator.
    ASSERT_EQ(length, c.out.size());
    EXPECT_EQ(std::wstring(buffer), c.out);
    // part points at the last name, or is null when the result ends in a separator.
    if (c.out.back() == L'\\') {
      EXPECT_EQ(part, nullptr);
    } else {
      EXPECT_EQ(std::wstring(part), c.out.substr(c.out.rfind(L'\\') + 1));
    }
  }
  // Too small a buffer: the size needed with the terminator.
  wchar_t small[4];
  // "C:\work\a.txt" is 13 characters, so the 4-character buffer is refused with 14, which includes
  // the terminator.
  EXPECT_EQ(GetFullPathNameW(L"C:\\work\\a.txt", 4, small, nullptr), 14u);
  // An empty path gives 0 with ERROR_INVALID_NAME rather than a needed size.
  EXPECT_EQ(GetFullPathNameW(L"", 4, small, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

}  // namespace
