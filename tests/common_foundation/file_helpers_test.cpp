#include "FileHelpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Log.h"
#include "machine_root.h"

namespace {

using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

class FileHelpersTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    std::filesystem::create_directories(DriveC() + "/t");
  }
  std::string Host(const std::string& relative) const { return DriveC() + "/t/" + relative; }
  void Put(const std::string& relative, const std::string& content = "") const {
    WriteHostFile(Host(relative), content);
  }
  void Dir(const std::string& relative) const { std::filesystem::create_directories(Host(relative)); }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(Host(relative)); }
};

TEST(PathTextHelpersTest, BackslashesParentNameAndStem) {
  const std::wstring long260(260, L'a');
  const std::wstring long259(259, L'a');
  struct Case {
    std::wstring in, added, removed;
  } slashes[] = {
      {L"", L"", L""},
      {L"C:\\dir", L"C:\\dir\\", L"C:\\dir"},
      {L"C:\\dir\\", L"C:\\dir\\", L"C:\\dir"},
      {L"C:/dir/", L"C:/dir/\\", L"C:/dir/"},  // "/" is no separator
      {L"C:\\", L"C:\\", L"C:\\"},             // a root keeps its backslash
      {L"C:\\dir\\\\", L"C:\\dir\\\\", L"C:\\dir\\"},
      {long259, long259, long259},  // no room for one more
      {long260, long260, long260},
      {long260 + L"\\", long260 + L"\\", long260 + L"\\"},
  };
  for (const auto& c : slashes) {
    SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
    EXPECT_EQ(AddBackslash(c.in), c.added);
    EXPECT_EQ(RemoveBackslash(c.in), c.removed);
  }

  struct Names {
    std::wstring path, parent, name, stem;
  } names[] = {
      {L"C:\\a\\b.txt", L"C:\\a\\", L"b.txt", L"b"},
      {L"C:\\a\\", L"C:\\a\\", L"", L""},
      {L"b.txt", L"b.txt\\", L"b.txt", L"b"},
      {L"C:/a/b", L"C:/a/b\\", L"b", L"b"},
      {L"C:\\a/b.txt", L"C:\\", L"a/b.txt", L"a/b"},
      {L"http://host/pkg/app.7z", L"http://host/pkg/app.7z\\", L"app.7z", L"app"},
      {L"C:\\x\\archive.tar.7z", L"C:\\x\\", L"archive.tar.7z", L"archive.tar"},
      {L"C:\\x\\.profile", L"C:\\x\\", L".profile", L".profile"},
      {L"C:\\x.d\\noext", L"C:\\x.d\\", L"noext", L"noext"},
  };
  for (const auto& c : names) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    EXPECT_EQ(GetParentDir(c.path), c.parent);
    EXPECT_EQ(GetFileName(c.path), c.name);
    EXPECT_EQ(GetFileStem(c.path), c.stem);
  }
  EXPECT_EQ(RemoveExtension(L"setup.exe", L".log"), L"setup.log");
  EXPECT_EQ(RemoveExtension(L".profile", L"_bak"), L".profile_bak");
  EXPECT_EQ(RemoveExtension(L"README", L".txt"), L"README.txt");
}

TEST_F(FileHelpersTest, ExistenceTests) {
  Put("f.txt");
  Put("g.log");
  Dir("sub");
  struct Case {
    const wchar_t* path;
    bool file, directory;
  } cases[] = {
      {L"C:\\t\\f.txt", true, false},
      {L"C:\\t\\f.txt\\", false, false},
      {L"C:\\t\\sub", false, true},
      {L"C:\\t\\sub\\", false, true},
      {L"C:\\t\\*.txt", true, false},  // the argument is a search pattern
      {L"C:\\t\\s*", false, true},
      {L"C:\\t\\none", false, false},
      {L"C:\\", false, false},  // a drive root finds no entry
      {L"Q:\\t", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path, c.path + wcslen(c.path)));
    EXPECT_EQ(FileExists(c.path), c.file);
    EXPECT_EQ(DirectoryExists(c.path), c.directory);
  }
}

TEST_F(FileHelpersTest, CreateDirectories) {
  EXPECT_TRUE(CreateDirectories(L"C:\\t\\a\\b\\c"));
  EXPECT_TRUE(std::filesystem::is_directory(Host("a/b/c")));
  EXPECT_TRUE(CreateDirectories(L"C:\\t\\x\\y\\"));  // the folder before the backslash
  EXPECT_TRUE(std::filesystem::is_directory(Host("x/y")));
  EXPECT_TRUE(CreateDirectories(L"C:\\t\\a\\b"));  // exists already
  EXPECT_TRUE(CreateDirectories(L"C:\\"));
  Put("file.txt");
  EXPECT_TRUE(CreateDirectories(L"C:\\t\\file.txt"));  // a file of that name counts
  EXPECT_FALSE(CreateDirectories(L""));
  EXPECT_FALSE(CreateDirectories(L"newdir"));  // no parent to create it in
  EXPECT_FALSE(Exists("newdir"));
  EXPECT_FALSE(CreateDirectories(L"Q:\\a"));
}

TEST_F(FileHelpersTest, CreateDirectoriesBeyond260Characters) {
  // A long path gets its true parents, not a cut copy; Windows creates the
  // folders whose full path has at most 247 characters, and no more.
  std::wstring path = L"C:\\t";
  std::string host = Host("");
  std::string lastMade;
  for (int i = 0; i < 12; ++i) {
    path += L"\\folder-with-a-long-name-" + std::to_wstring(i);
    host += "folder-with-a-long-name-" + std::to_string(i) + "/";
    if (path.size() <= 247) lastMade = host;
  }
  ASSERT_GT(path.size(), 300u);
  EXPECT_FALSE(CreateDirectories(path));
  EXPECT_TRUE(std::filesystem::is_directory(lastMade));
  EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(Host("")),
                          std::filesystem::recursive_directory_iterator()),
            9);
}

TEST_F(FileHelpersTest, AFolderThePlacementCheckAcceptsIsMadeByItsParentName) {
  // A file of 259 characters in a folder of 247: the check accepts it, and
  // the folder is made as callers name it, by GetParentDir, trailing
  // backslash and all; one more character is refused by both.
  for (size_t folderLength : {247u, 248u}) {
    const std::wstring folder = L"C:\\t\\" + std::wstring(folderLength - 5, L'n');
    const std::wstring file = folder + L"\\" + std::wstring(258 - folderLength, L'f');
    SCOPED_TRACE(folderLength);
    ASSERT_EQ(file.size(), 259u);
    const bool accepted = FilePlacementError(file) == ERROR_SUCCESS;
    EXPECT_EQ(accepted, folderLength == 247);
    EXPECT_EQ(CreateDirectories(GetParentDir(file)), accepted);
    EXPECT_EQ(std::filesystem::is_directory(Host(std::string(folderLength - 5, 'n'))), accepted);
  }
}

TEST(ExtendedLengthPathTest, FormAndBackslashes) {
  const std::wstring deep = L"\\\\?\\C:\\" + std::wstring(300, L'd');
  struct Case {
    std::wstring in, extended;
  } forms[] = {
      {L"C:\\Program Files (x86)\\x", L"\\\\?\\C:\\Program Files (x86)\\x"},
      {L"c:/a//b\\", L"\\\\?\\c:\\a\\b\\"},  // one "\" between names, as Windows reads it verbatim
      {L"\\\\?\\C:\\a", L"\\\\?\\C:\\a"},  // already extended
      {L"relative\\a", L"relative\\a"},    // not a full path: unchanged
      {L"\\a\\b", L"\\a\\b"},
      {L"\\\\server\\share", L"\\\\server\\share"},
      {L"", L""},
  };
  for (const auto& c : forms) {
    SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
    EXPECT_EQ(ExtendedLengthPath(c.in), c.extended);
  }
  // No MAX_PATH limit on the extended form's backslash.
  EXPECT_EQ(AddBackslash(deep), deep + L"\\");
  EXPECT_EQ(RemoveBackslash(deep + L"\\"), deep);
  EXPECT_EQ(RemoveBackslash(L"\\\\?\\C:\\"), L"\\\\?\\C:\\");  // a root keeps it
  EXPECT_EQ(GetParentDir(deep + L"\\f.txt"), deep + L"\\");
}

TEST_F(FileHelpersTest, ExtendedLengthTreeBeyondMaxPath) {
  // A tree far deeper than MAX_PATH, made, listed and deleted through the
  // extended form.
  std::wstring folder = ExtendedLengthPath(L"C:\\t\\deep");
  for (int i = 0; i < 8; ++i) folder += L"\\folder-with-a-long-name-" + std::to_wstring(i) + std::wstring(40, L'x');
  ASSERT_GT(folder.size(), 500u);
  ASSERT_TRUE(CreateDirectories(folder + L"\\last\\"));
  EXPECT_TRUE(DirectoryExists(folder + L"\\last"));
  const std::wstring file = folder + L"\\last\\f.txt";
  HANDLE made = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);

  EXPECT_TRUE(FileExists(file));
  std::vector<std::wstring> files;
  ListFiles(ExtendedLengthPath(L"C:\\t\\deep"), files, L"*.*");
  EXPECT_EQ(files, std::vector<std::wstring>{file});
  EXPECT_EQ(ListDirectories(ExtendedLengthPath(L"C:\\t\\deep")).size(), 10u);

  DeleteDirectoryTree(ExtendedLengthPath(L"C:\\t\\deep"));
  EXPECT_FALSE(Exists("deep"));
}

TEST_F(FileHelpersTest, FilePlacementErrors) {
  Put("blocker");
  Dir("there");
  const std::wstring base = L"C:\\t\\there\\";
  // Full paths of an exact length below C:\t\there\ .
  auto of = [&](size_t length, const std::wstring& folder = L"") {
    const std::wstring start = base + folder;
    return start + std::wstring(length - start.size(), L'f');
  };
  struct Case {
    std::wstring path;
    DWORD error;
  } cases[] = {
      {of(259), ERROR_SUCCESS},  // in a folder that is there: up to MAX_PATH - 1
      {of(260), ERROR_FILENAME_EXCED_RANGE},
      {of(250, std::wstring(230, L'n') + L"\\"), ERROR_SUCCESS},
      {of(259, std::wstring(236, L'n') + L"\\"), ERROR_SUCCESS},     // a folder to make of 247
      {of(259, std::wstring(237, L'n') + L"\\"), ERROR_FILENAME_EXCED_RANGE},  // of 248
      {L"C:\\t\\blocker\\sub\\f.txt", ERROR_PATH_NOT_FOUND},       // a file where a folder is needed
      {L"C:\\t\\blocker", ERROR_SUCCESS},                           // a file replaced
      {L"C:\\f.txt", ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.size());
    EXPECT_EQ(FilePlacementError(c.path), c.error);
  }
  // A folder to make: as a short name inside it would be placed.
  EXPECT_EQ(FolderPlacementError(base + std::wstring(236, L'n')), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(FolderPlacementError(base + std::wstring(237, L'n')), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_EQ(FolderPlacementError(L"C:\\t\\blocker\\sub"), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // What stands in the way: the file where a folder is needed, the folder
  // where the file goes; nothing for a path that is too long.
  std::wstring inTheWay = L"stale";
  EXPECT_EQ(FilePlacementError(L"C:\\t\\blocker\\sub\\f.txt", &inTheWay), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(inTheWay, L"C:\\t\\blocker");
  EXPECT_EQ(FilePlacementError(L"C:\\t\\there", &inTheWay), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(inTheWay, L"C:\\t\\there");
  EXPECT_EQ(FilePlacementError(of(260), &inTheWay), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_EQ(inTheWay, L"");
}

TEST_F(FileHelpersTest, FailureToCreateIsLogged) {
  std::filesystem::create_directories(DriveC() + "/logs");
  SetLogFile("C:\\logs\\Install.log");
  Put("blocker");  // a file where a folder should be
  EXPECT_FALSE(CreateDirectories(L"C:\\t\\blocker\\sub"));
  const std::string log = ReadHostFile(DriveC() + "/logs/Install.log");
  // "创建目录失败 C:\t\blocker\sub 。" in GBK
  EXPECT_NE(log.find("    \xB4\xB4\xBD\xA8\xC4\xBF\xC2\xBC\xCA\xA7\xB0\xDC C:\\t\\blocker\\sub \xA1\xA3\r\n"),
            std::string::npos)
      << log;
  SetLogFile("");
}

TEST_F(FileHelpersTest, ListingsAreDepthFirstInNameOrder) {
  Put("b/b.txt");
  Put("a/a1/deep.txt");
  Put("a/x.txt");
  Put("top.txt");
  Put("c.dat");
  Dir("a/a0");
  EXPECT_EQ(ListDirectories(L"C:\\t"),
            (std::vector<std::wstring>{L"C:\\t\\", L"C:\\t\\a", L"C:\\t\\a\\a0", L"C:\\t\\a\\a1", L"C:\\t\\b"}));
  EXPECT_EQ(ListDirectories(L"C:\\t\\"), ListDirectories(L"C:\\t"));
  EXPECT_TRUE(ListDirectories(L"C:\\none").empty());

  std::vector<std::wstring> files{L"kept"};
  ListFiles(L"C:\\t", files, L"*.*");
  EXPECT_EQ(files, (std::vector<std::wstring>{L"kept", L"C:\\t\\a\\a1\\deep.txt", L"C:\\t\\a\\x.txt",
                                              L"C:\\t\\b\\b.txt", L"C:\\t\\c.dat", L"C:\\t\\top.txt"}));
  // Another pattern enters only sub-folders whose names match it.
  std::vector<std::wstring> texts;
  ListFiles(L"C:\\t", texts, L"*.txt");
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"C:\\t\\top.txt"}));
  std::vector<std::wstring> none;
  ListFiles(L"C:\\none", none, L"*.*");
  EXPECT_TRUE(none.empty());
}

// A folder is empty only when its search finds nothing but "." and "..":
// names that begin with a dot are entries like any other.
TEST_F(FileHelpersTest, EmptinessCountsEveryEntry) {
  Dir("empty");
  Dir("dotted/.git");
  Put("dotfile/.profile");
  Put("dotted-tree/.git/x", "x");
  Put("full/x");
  EXPECT_TRUE(IsDirectoryEmpty(L"C:\\t\\empty"));
  EXPECT_FALSE(IsDirectoryEmpty(L"C:\\t\\dotted"));
  EXPECT_FALSE(IsDirectoryEmpty(L"C:\\t\\dotfile"));
  EXPECT_FALSE(IsDirectoryEmpty(L"C:\\t\\full"));
  EXPECT_TRUE(IsDirectoryEmpty(L"C:\\t\\none"));

  for (const char* tree : {"empty", "dotted", "dotfile", "dotted-tree"}) {
    DeleteDirectoryTree(L"C:\\t\\" + std::wstring(tree, tree + strlen(tree)));
    EXPECT_FALSE(Exists(tree)) << tree;
  }
}

TEST_F(FileHelpersTest, DeleteDirectoryTreeRemovesReadOnlyItemsAndKeepsWhatIsInUse) {
  Put("tree/a/a1/deep.txt", "d");
  Put("tree/a/x.txt", "x");
  Put("tree/b/held.txt", "held");
  Put("tree/c/locked.txt", "locked");
  Put("tree/top.txt", "t");
  ASSERT_TRUE(SetFileAttributesW(L"C:\\t\\tree\\c\\locked.txt", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesW(L"C:\\t\\tree\\a\\a1", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
  HANDLE held = CreateFileW(L"C:\\t\\tree\\b\\held.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  // Read-only files and folders lose the attribute and go; a file someone
  // holds stays, and so do its folders.
  DeleteDirectoryTree(L"C:\\t\\tree");
  EXPECT_FALSE(Exists("tree/a"));
  EXPECT_FALSE(Exists("tree/c"));
  EXPECT_FALSE(Exists("tree/top.txt"));
  EXPECT_EQ(ReadHostFile(Host("tree/b/held.txt")), "held");
  CloseHandle(held);

  DeleteDirectoryTree(L"C:\\t\\tree\\");
  EXPECT_FALSE(Exists("tree"));
}

TEST_F(FileHelpersTest, ClearReadOnlyAttributeMakesAFileReplaceable) {
  Put("ro.txt", "old");
  const std::wstring path = L"C:\\t\\ro.txt";
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  EXPECT_TRUE(ClearReadOnlyAttribute(path));
  EXPECT_EQ(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_TRUE(ClearReadOnlyAttribute(path));                  // nothing to clear
  EXPECT_TRUE(ClearReadOnlyAttribute(L"C:\\t\\missing.txt"));  // nothing there
  EXPECT_TRUE(DeleteFileW(path.c_str()));
}

TEST_F(FileHelpersTest, DeleteDirectoryTreeNeverReachesThroughAFolderLink) {
  Put("outside/precious.txt", "keep");
  Put("tree/a/x.txt", "x");
  ASSERT_EQ(::symlink(Host("outside").c_str(), Host("tree/a/link").c_str()), 0);

  // The link is listed, not walked into, and reported as a reparse point.
  EXPECT_EQ(ListDirectories(L"C:\\t\\tree"),
            (std::vector<std::wstring>{L"C:\\t\\tree\\", L"C:\\t\\tree\\a", L"C:\\t\\tree\\a\\link"}));
  std::vector<std::wstring> files;
  ListFiles(L"C:\\t\\tree", files, L"*.*");
  EXPECT_EQ(files, (std::vector<std::wstring>{L"C:\\t\\tree\\a\\x.txt"}));
  EXPECT_EQ(GetFileAttributesW(L"C:\\t\\tree\\a\\link"),
            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);

  DeleteDirectoryTree(L"C:\\t\\tree");
  EXPECT_FALSE(Exists("tree"));
  EXPECT_EQ(ReadHostFile(Host("outside/precious.txt")), "keep");
}

}  // namespace

namespace {

// The check made before a move refuses every final path the move would
// refuse, and passes the nearest legal ones.
TEST_F(FileHelpersTest, PlacementRefusesDeviceNamesAndFoldersInTheWay) {
  Dir("folder.exe");
  Put("file", "x");
  const struct {
    const wchar_t* path;
    DWORD error;
  } cases[] = {
      {L"C:\\t\\aux", ERROR_INVALID_NAME},
      {L"C:\\t\\Con.txt", ERROR_INVALID_NAME},
      {L"C:\\t\\nul", ERROR_INVALID_NAME},
      {L"C:\\t\\COM9.log", ERROR_INVALID_NAME},
      {L"C:\\t\\con\\x.txt", ERROR_INVALID_NAME},          // a folder to be made
      {L"C:\\t\\new\\lpt1\\deep\\x.txt", ERROR_INVALID_NAME},
      {L"C:\\t\\folder.exe", ERROR_ACCESS_DENIED},          // a folder where the file goes
      {L"C:\\t\\file\\x.txt", ERROR_PATH_NOT_FOUND},         // a file where a folder goes
      {L"C:\\t\\auxiliary.txt", ERROR_SUCCESS},
      {L"C:\\t\\console.txt", ERROR_SUCCESS},
      {L"C:\\t\\com10.txt", ERROR_SUCCESS},
      {L"C:\\t\\.profile", ERROR_SUCCESS},
      {L"C:\\t\\x.new", ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path, c.path + wcslen(c.path)));
    EXPECT_EQ(FilePlacementError(c.path), c.error);
  }
  EXPECT_EQ(FolderPlacementError(L"C:\\t\\prn"), static_cast<DWORD>(ERROR_INVALID_NAME));
  EXPECT_EQ(FolderPlacementError(L"C:\\t\\prnt"), static_cast<DWORD>(ERROR_SUCCESS));
}

}  // namespace
