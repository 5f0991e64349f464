// The product's main package meeting what a real installation holds: the
// product running while it is updated, and an update.json with a string
// that is not UTF-8. Either the package goes in whole and is recorded, or
// nothing of the install folder changes and a later run does it.
#include "flow_fixture.h"

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "case_name.h"
#include "log_lines.h"
#include "machine_root.h"
#include "standin_process.h"
#include "test_files.h"

namespace updatertest {
namespace {

namespace fs = std::filesystem;

// Every file of a host folder, by relative path, with its bytes.
std::map<std::string, std::string> FolderBytes(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), folder).string()] = testsupport::ReadHostFile(entry.path().string());
  }
  return files;
}

class MainPackageMeetsTest : public UpdaterFlowTest {
 protected:
  // Main package 2: a new ravlo.exe, a library, a text file and its
  // update.json.
  std::map<std::string, std::string> MainFiles() {
    return {{"ravlo.exe", testsupport::ReadHostFile(std::string(RAVLO_DIST_DIR) + "/ravlo.exe") + "ravlo 2"},
            {"bin/ravlo.dll", std::string(3000, 'n')},
            {"ravlo.txt", "version 2"},
            {"resources/cplus-module/update.json", UpdateJsonText("1", "2", "1")}};
  }

  // The main package's unpacking failed after `cause`: reported with code 3,
  // the install folder as it was (`before`, but for the stand-ins' records
  // of their starts) and version 1 still recorded.
  void ExpectUnpackingFailedAndNothingMoved(const std::vector<std::string>& log, const std::string& cause,
                                            std::map<std::string, std::string> before) {
    const char* const records[] = {"update/launch.exe.starts", "ravlo.exe.starts"};
    EXPECT_TRUE(HasInOrder(log, {cause, "fail to unzip update_ravlo.7z.", "fail to update Ravlo main package."}))
        << testing::PrintToString(log);
    std::vector<std::string> forms = StatisticsBodies();
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].rfind("macAddress=00-1A-2B-3C-4D-5E&updateObj=1&errorCode=3&", 0), 0u) << forms[0];
    std::map<std::string, std::string> after = FolderBytes(InstallDir());
    for (const char* record : records) {
      after.erase(record);
      before.erase(record);
    }
    EXPECT_TRUE(after == before) << "the install folder changed";
    EXPECT_EQ(ReadJson(ProductUpdateJson())["updateravlo"]["version"], Json::Value("1"));
  }
};

// A file of the install folder is in use (the product runs, or a process
// holds its library loaded): no file is replaced, the step fails as an
// unpacking failure (code 3, its log line and the failure box), and nothing
// is recorded. Once the file is free, the next run puts the package in
// whole.
struct ProductFileInUseCase {
  std::string name;
  bool library;            // a process holds bin\ravlo.dll loaded (else ravlo.exe runs)
  std::string logLine;
};

void PrintTo(const ProductFileInUseCase& c, std::ostream* os) { *os << c.name; }

class ProductFileInUseTest : public MainPackageMeetsTest, public ::testing::WithParamInterface<ProductFileInUseCase> {};

TEST_P(ProductFileInUseTest, TheFolderStaysAsItWasUntilTheFileIsFree) {
  const ProductFileInUseCase& c = GetParam();
  const std::string product = testsupport::CopyStandin("ravlo.exe", InstallDir());
  enginetest::CopyHostFile(std::string(RAVLO_DIST_DIR) + "/7z.dll", InstallDir() + "/bin/ravlo.dll");
  testsupport::StandinProcess holder;
  if (c.library) {
    ASSERT_TRUE(holder.Start(std::string(RAVLO_BUILD_DIR) + "/tests/hold_library", {InstallDir() + "/bin/ravlo.dll"},
                             "", true));
  } else {
    ASSERT_TRUE(holder.Start(product, {"--stay"}, InstallDir(), true));
  }
  const std::map<std::string, std::string> files = MainFiles();
  MakePackage("main_2.7z", files);
  WriteCatalogue({1, "", ""}, {2, "main_2.7z", ""}, {1, "", ""});
  const std::map<std::string, std::string> before = FolderBytes(InstallDir());

  StartUpdater();
  ClickInMessageBox(L"ButtonYes", 2);
  enginetest::StartRecord(UpdateDir() + "/launch.exe.starts");
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  ExpectUnpackingFailedAndNothingMoved(LogMessages(), c.logLine, before);
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_ravlo"));

  kill(holder.Pid(), SIGKILL);
  holder.WaitExit();
  fs::remove(UpdateDir() + "/launch.exe.starts");
  StartUpdater();
  enginetest::StartRecord(UpdateDir() + "/launch.exe.starts");
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  ExpectProductFiles(files);
  EXPECT_EQ(ReadJson(ProductUpdateJson())["updateravlo"]["version"], Json::Value("2"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProductFileInUseTest,
    ::testing::Values(
        ProductFileInUseCase{"the product running", false,
                  "C:\\Program Files (x86)\\ravlo\\ravlo.exe cannot be replaced now (error 32), nothing is moved."},
        ProductFileInUseCase{"its library loaded", true,
                  "C:\\Program Files (x86)\\ravlo\\bin\\ravlo.dll cannot be replaced now (error 32), nothing is moved."}),
    testsupport::CaseName());

// update.json holds GBK bytes (a note someone wrote in the machine's ANSI
// code page): the new version is recorded, the string as the JSON writer
// re-encodes it, and the next run is not offered the package again.
TEST_F(MainPackageMeetsTest, AGbkStringInUpdateJsonStillRecordsTheNewVersion) {
  std::string text = UpdateJsonText("1", "1", "1");
  text.insert(1, "\"note\": \"\xD6\xD0\xCE\xC4\", ");
  testsupport::WriteHostFile(ProductUpdateJson(), text);
  MakePackage("main_2.7z", {{"ravlo.txt", "version 2"}});
  WriteCatalogue({1, "", ""}, {2, "main_2.7z", ""}, {1, "", ""});

  StartUpdater();
  enginetest::StartRecord(UpdateDir() + "/launch.exe.starts");
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  EXPECT_EQ(testsupport::ReadHostFile(InstallDir() + "/ravlo.txt"), "version 2");
  Json::Value config = ReadJson(ProductUpdateJson());
  EXPECT_EQ(config["updateravlo"]["version"], Json::Value("2"));
  EXPECT_TRUE(config["note"].isString());
  std::vector<std::string> log = LogMessages();
  EXPECT_EQ(std::count(log.begin(), log.end(), "update config file error during updating."), 0) << testing::PrintToString(log);

  fs::remove(UpdateDir() + "/launch.exe.starts");
  const size_t downloads = Service().Requests("download").size();
  StartUpdater();
  enginetest::StartRecord(UpdateDir() + "/launch.exe.starts");
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  EXPECT_EQ(Service().Requests("download").size(), downloads);
  EXPECT_TRUE(HasInOrder(LogMessages(), {"no need update Ravlo and RavloDelta, now run launch.exe"}));
}

}  // namespace
}  // namespace updatertest

namespace updatertest {
namespace {

// A main package item whose final path in the default install folder
// ("C:\Program Files (x86)\ravlo\") is `length` characters, below
// resources\app\node_modules and three folders of 50: unpacked in the work
// directory it lies 26 characters deeper, past MAX_PATH. Below MAX_PATH it
// updates byte for byte; at MAX_PATH it is refused before anything is
// moved, as an unpacking failure whose log line names it.
std::string DeepItem(size_t length) {
  const std::string folders = "resources/app/node_modules/" + std::string(50, 'a') + "/" + std::string(50, 'b') + "/" +
                              std::string(50, 'c') + "/";
  const size_t above = std::string("C:\\Program Files (x86)\\ravlo\\").size() + folders.size();
  return folders + std::string(length - above - 3, 'z') + ".js";
}

std::string WindowsPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

struct DeepItemCase {
  std::string name;
  size_t length;
  bool updates;
};

void PrintTo(const DeepItemCase& c, std::ostream* os) { *os << c.name; }

class DeepItemTest : public MainPackageMeetsTest, public ::testing::WithParamInterface<DeepItemCase> {};

TEST_P(DeepItemTest, UpdatesWhenItsFinalPathIsUnderMaxPath) {
  const DeepItemCase& c = GetParam();
  const std::string item = DeepItem(c.length);
  ASSERT_EQ(("C:\\Program Files (x86)\\ravlo\\" + item).size(), c.length);
  std::map<std::string, std::string> files = MainFiles();
  files[item] = "module.exports = " + std::to_string(c.length) + ";";
  MakePackage("main_2.7z", files);
  WriteCatalogue({1, "", ""}, {2, "main_2.7z", ""}, {1, "", ""});
  const std::map<std::string, std::string> before = FolderBytes(InstallDir());

  StartUpdater();
  if (!c.updates) ClickInMessageBox(L"ButtonYes", 2);
  enginetest::StartRecord(UpdateDir() + "/launch.exe.starts");
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  std::vector<std::string> log = LogMessages();
  if (c.updates) {
    ExpectProductFiles(files);
    EXPECT_EQ(ReadJson(ProductUpdateJson())["updateravlo"]["version"], Json::Value("2"));
  } else {
    const std::string refused = "C:\\Program Files (x86)\\ravlo\\" + WindowsPath(item) +
                                " cannot be placed (error 206), nothing is moved.";
    ExpectUnpackingFailedAndNothingMoved(log, refused, before);
  }
  EXPECT_EQ(std::count(log.begin(), log.end(), "SevenZip Extract Error"), 0) << testing::PrintToString(log);
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_ravlo"));
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_ravlo.7z"));
}

INSTANTIATE_TEST_SUITE_P(Lengths, DeepItemTest,
                         ::testing::Values(DeepItemCase{"258 characters", 258, true},
                                           DeepItemCase{"259 characters, the longest", 259, true},
                                           DeepItemCase{"260 characters", 260, false}),
                         testsupport::CaseName());

// A read-only file of the install folder that a main package replaces (made
// so by the user), or the product's update.json itself read-only: the
// first run puts the package in and records its version, the next one
// downloads nothing.
struct ReadOnlyTargetCase {
  std::string name;
  std::string file;  // below the install folder
};

void PrintTo(const ReadOnlyTargetCase& c, std::ostream* os) { *os << c.name; }

class ReadOnlyTargetTest : public MainPackageMeetsTest, public ::testing::WithParamInterface<ReadOnlyTargetCase> {};

TEST_P(ReadOnlyTargetTest, IsReplacedOnTheFirstRun) {
  testsupport::WriteHostFile(InstallDir() + "/config/settings.ini", "[ui]\nlang=en\n");
  const std::wstring readOnly = L"C:\\Program Files (x86)\\ravlo\\" + std::wstring(GetParam().file.begin(), GetParam().file.end());
  ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  // No update.json in the package: the run's own recording writes it.
  const std::map<std::string, std::string> files = {{"ravlo.txt", "version 2"},
                                                    {"config/settings.ini", "[ui]\nlang=zh\n"}};
  MakePackage("main_2.7z", files);
  WriteCatalogue({1, "", ""}, {2, "main_2.7z", ""}, {1, "", ""});

  StartUpdater();
  enginetest::StartRecord(UpdateDir() + "/launch.exe.starts");
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  ExpectProductFiles(files);
  EXPECT_EQ(ReadJson(ProductUpdateJson())["updateravlo"]["version"], Json::Value("2"));
  EXPECT_EQ(Service().Requests("download").size(), 1u);

  fs::remove(UpdateDir() + "/launch.exe.starts");
  StartUpdater();
  enginetest::StartRecord(UpdateDir() + "/launch.exe.starts");
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  EXPECT_EQ(Service().Requests("download").size(), 1u);
  EXPECT_TRUE(HasInOrder(LogMessages(), {"unzip update_ravlo.7z success.",
                                         "no need update Ravlo and RavloDelta, now run launch.exe"}))
      << testing::PrintToString(LogMessages());
}

INSTANTIATE_TEST_SUITE_P(Files, ReadOnlyTargetTest,
                         ::testing::Values(ReadOnlyTargetCase{"a read only settings file", "config\\settings.ini"},
                                           ReadOnlyTargetCase{"a read only update json",
                                                              "resources\\cplus-module\\update.json"}),
                         testsupport::CaseName());

}  // namespace
}  // namespace updatertest

namespace updatertest {
namespace {

// Item names at the edge of what Windows lets a file be called, in a main
// or a delta package: a device name (a file there would reach the device)
// is refused before anything moves, the log naming it; the names nearest
// to it, names that begin with a dot and a file beside which the new copy
// of another lies until it replaces it all update byte for byte, and
// nothing of the unpacking stays in the work directory.
struct ItemNamesCase {
  std::string name;
  bool delta;                                 // the delta package, else the main one
  std::map<std::string, std::string> files;   // the package
  std::string refused;                        // the refusal's log line; empty: it updates
};

void PrintTo(const ItemNamesCase& c, std::ostream* os) { *os << c.name; }

class ItemNamesTest : public MainPackageMeetsTest, public ::testing::WithParamInterface<ItemNamesCase> {};

TEST_P(ItemNamesTest, UpdateWholeOrNotAtAll) {
  const ItemNamesCase& c = GetParam();
  const char* const archive = c.delta ? "update_ravlodelta.7z" : "update_ravlo.7z";
  MakePackage("pkg_2.7z", c.files);
  if (c.delta) {
    WriteCatalogue({1, "", ""}, {1, "", ""}, {2, "pkg_2.7z", ""});
  } else {
    WriteCatalogue({1, "", ""}, {2, "pkg_2.7z", ""}, {1, "", ""});
  }
  std::map<std::string, std::string> before = FolderBytes(InstallDir());

  StartUpdater();
  if (!c.refused.empty()) ClickInMessageBox(L"ButtonYes", 2);
  enginetest::StartRecord(UpdateDir() + "/launch.exe.starts");
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  const std::vector<std::string> log = LogMessages();
  const std::string key = c.delta ? "updateravlodelta" : "updateravlo";
  if (c.refused.empty()) {
    ExpectProductFiles(c.files);
    EXPECT_EQ(ReadJson(ProductUpdateJson())[key]["version"], Json::Value("2"));
    for (const auto& entry : fs::recursive_directory_iterator(InstallDir())) {
      const std::string relative = fs::relative(entry.path(), InstallDir()).string();
      if (relative.find(".new") != std::string::npos) {
        EXPECT_TRUE(c.files.count(relative)) << relative << " left beside its target";
      }
    }
  } else {
    EXPECT_TRUE(HasInOrder(log, {c.refused, std::string("fail to unzip ") + archive + "."}))
        << testing::PrintToString(log);
    std::map<std::string, std::string> after = FolderBytes(InstallDir());
    for (const char* record : {"update/launch.exe.starts", "ravlo.exe.starts"}) {
      after.erase(record);
      before.erase(record);
    }
    EXPECT_TRUE(after == before) << "the install folder changed";
    EXPECT_EQ(ReadJson(ProductUpdateJson())[key]["version"], Json::Value("1"));
  }
  EXPECT_TRUE(fs::exists(UpdateDir() + "/launch.exe.starts")) << "the product starts";
  for (const char* left : {"update_ravlo", "update_ravlodelta", "update_ravlo.7z", "update_ravlodelta.7z"})
    EXPECT_FALSE(fs::exists(WorkDir() + "/" + left)) << left;
}

const std::string InstallPath = "C:\\Program Files (x86)\\ravlo\\";

INSTANTIATE_TEST_SUITE_P(
    Names, ItemNamesTest,
    ::testing::Values(
        ItemNamesCase{"a device name in the main package", false,
                      {{"a1.txt", "a1 v2"}, {"aux", "device"}, {"ravlo.exe", "ravlo v2"}},
                      InstallPath + "aux cannot be placed (error 123), nothing is moved."},
        ItemNamesCase{"a device name in the delta package", true,
                      {{"a1.txt", "a1 v2"}, {"aux", "device"}, {"ravlo.exe", "ravlo v2"}},
                      InstallPath + "aux cannot be placed (error 123), nothing is moved."},
        ItemNamesCase{"a device-named folder", false,
                      {{"a1.txt", "a1 v2"}, {"com1/x.txt", "in a device"}},
                      InstallPath + "com1\\x.txt cannot be placed (error 123), nothing is moved."},
        ItemNamesCase{"a folder whose entries begin with a dot", false,
                      {{"ravlo.exe", "ravlo v2"}, {".cfg/a.txt", "cfg"}},
                      ""},
        ItemNamesCase{"names nearest to the refused ones", true,
                      {{".profile", "p"}, {"auxiliary.txt", "1"}, {"console.txt", "2"}, {"com10.txt", "3"},
                       {"x", "x"}, {"x.new", "x.new"}},
                      ""}),
    testsupport::CaseName());

}  // namespace
}  // namespace updatertest
