// The engine installing for real: the engine host runs Init and Install on
// its UI thread with the real thread-UI control, against the demo web service
// on loopback, with 7z packages made by 7zz, in a fresh machine.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "Md5.h"
#include "case_name.h"
#include "engine_fixture.h"
#include "log_lines.h"
#include "shell_link_file.h"
#include <windows.h>

namespace {

using enginetest::HostFileExists;
using testsupport::Lines;
using enginetest::StartRecord;
using testsupport::ReadHostFile;

const char* const Guid = "A7C3E915-2B6D-4F80-9D14-6E5B0C8F2A37";
const wchar_t* const UninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{A7C3E915-2B6D-4F80-9D14-6E5B0C8F2A37}";

// Random-looking bytes that 7-Zip cannot shrink, so the download has a size.
std::string Bytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<char>(x & 0xff);
  }
  return bytes;
}

// Bytes of four letters in random order: they pack to about a quarter, and
// unpacking them takes the archive library long enough (a symbol at a time)
// that the extraction's progress can be seen moving.
std::string Letters(size_t size, unsigned seed) {
  std::string bytes = Bytes(size, seed);
  for (char& c : bytes)
    c = static_cast<char>('a' + (static_cast<unsigned char>(c) & 3));
  return bytes;
}

// The values of the product's Uninstall entry; empty when the key is missing.
std::map<std::wstring, std::wstring> UninstallValues() {
  std::map<std::wstring, std::wstring> values;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, UninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return values;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD nameLength = 256;
    BYTE data[4096];
    DWORD dataSize = sizeof data;
    DWORD type = 0;
    if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
      break;
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    std::wstring text(reinterpret_cast<const wchar_t*>(data), dataSize / sizeof(wchar_t));
    EXPECT_EQ(text.back(), L'\0') << "written with its terminating NUL";
    values[name] = text.c_str();
  }
  RegCloseKey(key);
  return values;
}

win32::ShellLinkData ReadLink(const std::string& hostPath) {
  win32::ShellLinkData link;
  EXPECT_TRUE(win32::ParseShellLink(ReadHostFile(hostPath), &link)) << hostPath;
  return link;
}


// Lines of the log without their time stamps.
std::vector<std::string> Messages(const std::string& log) { return testsupport::LogMessages(log); }

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Fails unless `expected` appear in this order (others may lie between).
void ExpectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
  auto at = lines.begin();
  for (const std::string& line : expected) {
    at = std::find(at, lines.end(), line);
    ASSERT_NE(at, lines.end()) << "missing or out of order: " << line;
  }
}

// The fields of a recorded form, in the order sent (name, value).
std::vector<std::pair<std::string, std::string>> FormFields(const Json::Value& request) {
  std::vector<std::pair<std::string, std::string>> fields;
  std::string body = request["body"].asString();
  std::string::size_type from = 0;
  for (;;) {
    std::string::size_type amp = body.find('&', from);
    std::string field = body.substr(from, amp == std::string::npos ? std::string::npos : amp - from);
    std::string::size_type equals = field.find('=');
    fields.emplace_back(field.substr(0, equals), equals == std::string::npos ? "" : field.substr(equals + 1));
    if (amp == std::string::npos)
      return fields;
    from = amp + 1;
  }
}

std::vector<std::string> FormFieldNames(const Json::Value& request) {
  std::vector<std::string> names;
  for (const auto& field : FormFields(request))
    names.push_back(field.first);
  return names;
}

std::string FormField(const Json::Value& request, const std::string& name) {
  for (const auto& field : FormFields(request))
    if (field.first == name)
      return field.second;
  return "<missing>";
}

std::string Header(const Json::Value& request, const std::string& name) {
  for (const Json::Value& header : request["headers"])
    if (strcasecmp(header[0].asCString(), name.c_str()) == 0)
      return header[1].asString();
  return "<missing>";
}

std::string FileMd5(const std::string& hostPath) {
  std::string bytes = ReadHostFile(hostPath);
  char text[Md5HexSize] = "";
  Md5HexString(bytes.data(), static_cast<uint32_t>(bytes.size()), text);
  return text;
}

class InstallTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WriteMachineJson(R"({"network": true, "adapters": [{"type": 6, "mac": "00-1A-2B-3C-4D-5E"}]})");
  }

  // The package of these tests: a main program, its icon, a program run at
  // install time and a file with a Chinese name, about 1 MB in all.
  std::map<std::string, std::string> PackageFiles(const std::string& version) {
    return {{"ravlo.exe", "main program " + version},
            {"icon.ico", "icon"},
            {"resources/cplus-module/update.json", "{\"version\": \"" + version + "\"}"},
            {"tools/setup.exe", "@standin"},
            {"doc/说明.txt", "说明 " + version},
            {"data/blob.bin", Bytes(1 << 20, 7)}};
  }

  void UseStandardConfig(const std::string& version, const std::string& desktopName) {
    WriteInstallJson(
        R"([{"id": "setup", "location": "tools/setup.exe", "param": "--first \"a b\"", "stage": 1},
            {"id": "cleanup", "location": "../ravlo-tools/cleanup.exe", "param": "/uninstall", "stage": 2}])",
        R"([{"id": "desktop", "location": "%DESKTOP%", "icon": "icon.ico", "name": ")" + desktopName +
            R"("},
            {"id": "startupmenu", "location": "%STARTUPMENU%Vantorix/", "icon": "icon.ico", "name": "Vantorix"}])",
        version);
  }
};

TEST_F(InstallTest, FirstInstall) {
  UseStandardConfig("1.0.7", "Vantorix");
  std::map<std::string, std::string> files = PackageFiles("1.0.7");
  files["data/letters.bin"] = Letters(6 << 20, 11);
  MakePackage("main_1.0.7.7z", files);
  // Pieces of 64 KB, so that the progress can be seen moving.
  Service().SetSwitches(R"({"download": {"chunkBytes": 65536, "chunkDelayMs": 2}})");

  Json::Value reply = RunHost({"install"});
  ASSERT_EQ(reply["install"].asInt(), 0) << reply;
  EXPECT_TRUE(reply["downloadFinished"].asBool());
  EXPECT_EQ(reply["finalPercent"].asInt(), 100);
  EXPECT_GT(reply["uiTicks"].asInt(), 0) << "the nested loop ran the window's timer";

  // Progress: 0..50 while downloading, 50..95 while extracting, then 100.
  std::vector<int> percents;
  for (const Json::Value& p : reply["percents"])
    percents.push_back(p.asInt());
  ASSERT_FALSE(percents.empty());
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << reply["percents"];
  EXPECT_EQ(percents.back(), 100) << "the reading after Install returned";
  EXPECT_TRUE(std::none_of(percents.begin(), percents.end(), [](int p) { return p > 95 && p < 100; }));
  std::vector<int> during, after;
  for (const Json::Value& p : reply["duringDownload"])
    during.push_back(p.asInt());
  for (const Json::Value& p : reply["afterDownload"])
    after.push_back(p.asInt());
  EXPECT_TRUE(std::all_of(during.begin(), during.end(), [](int p) { return p >= 0 && p <= 50; })) << reply;
  EXPECT_TRUE(std::any_of(during.begin(), during.end(), [](int p) { return p > 0 && p < 50; })) << reply;
  EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int p) { return (p >= 50 && p <= 95) || p == 100; }))
      << reply;
  EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](int p) { return p > 50 && p < 95; })) << reply;

  // The signed query and the download.
  std::vector<Json::Value> queries = Service().Requests("query");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_TRUE(queries[0]["tokenValid"].asBool());
  EXPECT_EQ(queries[0]["params"]["packageName"].asString(), "ravlo");
  EXPECT_EQ(queries[0]["params"]["versionCode"].asString(), "1");
  EXPECT_EQ(queries[0]["params"]["channel"].asString(), "portal");
  EXPECT_EQ(Service().Requests("download").size(), 1u);

  // The package's files in the install directory.
  for (const auto& file : files) {
    std::string path = InstallDir() + "/" + file.first;
    ASSERT_TRUE(HostFileExists(path)) << file.first;
    if (file.second != "@standin") {
      EXPECT_EQ(ReadHostFile(path), file.second) << file.first;
    }
  }

  // The stage-1 program ran from its own directory with its parameters; the
  // stage-2 program is only recorded.
  Json::Value started = StartRecord(InstallDir() + "/tools/setup.exe.starts");
  ASSERT_EQ(started["args"].size(), 2u);
  EXPECT_EQ(started["args"][0].asString(), "--first");
  EXPECT_EQ(started["args"][1].asString(), "a b");
  EXPECT_EQ(started["cwdWindows"].asString(), "C:\\Program Files (x86)\\ravlo\\tools");
  EXPECT_EQ(started["show"], SW_HIDE) << "started hidden";

  // The Uninstall entry holds exactly its ten values.
  const std::string baseUrl = Service().BaseUrl();
  std::map<std::wstring, std::wstring> values = UninstallValues();
  std::map<std::wstring, std::wstring> expected = {
      {L"DisplayIcon", L"C:\\Program Files (x86)\\ravlo\\icon.ico"},
      {L"DisplayName", L"Vantorix1.0.7"},
      {L"DisplayVersion", L"1.0.7"},
      {L"HelpLink", values[L"HelpLink"]},
      {L"OfficialUrl", L"https://www.vantorix.example/"},
      {L"InstallDate", values[L"InstallDate"]},
      {L"InstallLocation", L"C:\\Program Files (x86)\\ravlo\\"},
      {L"Publisher", L"Kestrova"},
      {L"UninstallString", L"C:\\Program Files (x86)\\ravlo\\update\\unins.exe"},
      {L"Url", std::wstring(baseUrl.begin(), baseUrl.end())},
  };
  EXPECT_EQ(values, expected);
  EXPECT_FALSE(values[L"HelpLink"].empty());
  EXPECT_EQ(values[L"InstallDate"].size(), 10u);

  // Both shortcuts start the launcher in the updater's directory.
  std::string desktopLink = PublicDesktop() + "/Vantorix.lnk";
  std::string menuLink = CommonPrograms() + "/Vantorix/Vantorix.lnk";
  for (const std::string& link : {desktopLink, menuLink}) {
    win32::ShellLinkData data = ReadLink(link);
    EXPECT_EQ(data.target, L"C:\\Program Files (x86)\\ravlo\\update\\launch.exe");
    EXPECT_EQ(data.iconLocation, L"C:\\Program Files (x86)\\ravlo\\icon.ico");
    EXPECT_EQ(data.workingDirectory, L"C:\\Program Files (x86)\\ravlo\\");
  }

  // The updater's files and the skin archive in update\.
  for (const char* name : {"7z.dll", "launch.exe", "unins.exe", "update.exe", "channel.json"})
    EXPECT_EQ(ReadHostFile(InstallDir() + "/update/" + name), ReadHostFile(SetupDir() + "/" + name)) << name;
  EXPECT_EQ(ReadHostFile(InstallDir() + "/update/skin/skin.zip"), "skin archive of the installer");

  // The package and its extraction directory are gone.
  EXPECT_FALSE(HostFileExists(WorkDir() + "/main_1.0.7.7z"));
  EXPECT_FALSE(HostFileExists(WorkDir() + "/main_1.0.7"));

  // The record: the stage-2 program and both links.
  std::vector<std::string> record = Lines(ReadHostFile(WorkDir() + "/RavloInstall.dat"));
  EXPECT_EQ(record, (std::vector<std::string>{
                        std::string("[") + Guid + "]",
                        "../ravlo-tools/cleanup.exe;/uninstall=EXECUTE",
                        "C:\\Users\\Public\\Desktop\\Vantorix.lnk=LNK",
                        "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Vantorix\\Vantorix.lnk=LNK",
                    }));

  // One statistics form, fields in order.
  std::vector<Json::Value> forms = Service().Requests("install");
  ASSERT_EQ(forms.size(), 1u);
  std::vector<std::string> fields = FormFieldNames(forms[0]);
  EXPECT_EQ(fields, (std::vector<std::string>{"macAddress", "stage", "errorCode", "errorMsg", "startedAt",
                                              "endedAt"}));
  EXPECT_EQ(FormField(forms[0], "macAddress"), "00-1A-2B-3C-4D-5E");
  EXPECT_EQ(FormField(forms[0], "stage"), "0");
  EXPECT_EQ(FormField(forms[0], "errorCode"), "0");
  EXPECT_EQ(FormField(forms[0], "errorMsg"), "安装成功");
  EXPECT_LE(std::stoll(FormField(forms[0], "startedAt")),
            std::stoll(FormField(forms[0], "endedAt")));

  ExpectInOrder(Messages(ReadLogs()),
                {"start to download package .", "download package complete .", "start to unzip package .",
                 "unzip package complete .", "start to run external program .", "run external program complete .",
                 "start to write uninstall guid info.", "write uninstall guid info success .",
                 "write uninstall guid info complete .", "start to generate shortcut of program .",
                 "generate shortcut of program complete .", "start to delete temp files and directories.",
                 "delete temp files and directories complete .", "start to upload install result.",
                 "finish to upload install result."});
  EXPECT_FALSE(HostFileExists(DriveC() + "/Program Files (x86)/ravlo-tools/cleanup.exe.starts"));
}

TEST_F(InstallTest, SecondInstallRemovesTheFirst) {
  // A removal program kept outside the install directory, so that its start
  // record survives the removal of that directory.
  enginetest::CopyHostFile(enginetest::StandinPath("launch.exe"),
                           DriveC() + "/Program Files (x86)/ravlo-tools/cleanup.exe");
  UseStandardConfig("1.0.7", "Vantorix");
  std::map<std::string, std::string> first = PackageFiles("1.0.7");
  first["only-in-first.txt"] = "old";
  MakePackage("main_1.0.7.7z", first);
  ASSERT_EQ(RunHost({"install"})["install"].asInt(), 0);
  ASSERT_TRUE(HostFileExists(PublicDesktop() + "/Vantorix.lnk"));

  // Something else in the old entry: the new entry replaces it whole.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, UninstallKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  const wchar_t extra[] = L"left over";
  RegSetValueExW(key, L"Extra", 0, REG_SZ, reinterpret_cast<const BYTE*>(extra), sizeof extra);
  RegCloseKey(key);

  UseStandardConfig("1.0.8", "Vantorix 1.0.8");
  MakePackage("main_1.0.8.7z", PackageFiles("1.0.8"));
  ASSERT_EQ(RunHost({"install"})["install"].asInt(), 0);

  // The recorded removal program ran with its parameters from its directory.
  Json::Value started = StartRecord(DriveC() + "/Program Files (x86)/ravlo-tools/cleanup.exe.starts");
  ASSERT_EQ(started["args"].size(), 1u);
  EXPECT_EQ(started["args"][0].asString(), "/uninstall");
  EXPECT_EQ(started["cwdWindows"].asString(), "C:\\Program Files (x86)\\ravlo-tools");
  EXPECT_EQ(started["show"], SW_HIDE) << "started hidden";

  // The old link went, the new one came; the old directory's files are gone.
  EXPECT_FALSE(HostFileExists(PublicDesktop() + "/Vantorix.lnk"));
  EXPECT_TRUE(HostFileExists(PublicDesktop() + "/Vantorix 1.0.8.lnk"));
  EXPECT_TRUE(HostFileExists(CommonPrograms() + "/Vantorix/Vantorix.lnk"));
  EXPECT_FALSE(HostFileExists(InstallDir() + "/only-in-first.txt"));
  EXPECT_EQ(ReadHostFile(InstallDir() + "/ravlo.exe"), "main program 1.0.8");

  std::map<std::wstring, std::wstring> values = UninstallValues();
  EXPECT_EQ(values.size(), 10u);
  EXPECT_EQ(values.count(L"Extra"), 0u);
  EXPECT_EQ(values[L"DisplayVersion"], L"1.0.8");

  // The record keeps the earlier entries beside the new ones.
  std::vector<std::string> record = Lines(ReadHostFile(WorkDir() + "/RavloInstall.dat"));
  EXPECT_EQ(record, (std::vector<std::string>{
                        std::string("[") + Guid + "]",
                        "../ravlo-tools/cleanup.exe;/uninstall=EXECUTE",
                        "C:\\Users\\Public\\Desktop\\Vantorix.lnk=LNK",
                        "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Vantorix\\Vantorix.lnk=LNK",
                        "C:\\Users\\Public\\Desktop\\Vantorix 1.0.8.lnk=LNK",
                    }));
  ExpectInOrder(Messages(ReadLogs()), {"start to run external execute.", "run external execute complete.",
                                       "start to download package ."});
}

TEST_F(InstallTest, EarlierInstallationIsGoneEvenWhenTheDownloadThenFails) {
  UseStandardConfig("1.0.7", "Vantorix");
  MakePackage("main_1.0.7.7z", PackageFiles("1.0.7"));
  ASSERT_EQ(RunHost({"install"})["install"].asInt(), 0);
  ASSERT_FALSE(UninstallValues().empty());

  // The next attempt finds no package: what the removal did stays visible,
  // untouched by later steps.
  Service().WriteCatalogue(R"({"packages": {}})");
  ASSERT_EQ(RunHost({"install"})["install"].asInt(), 1);
  EXPECT_TRUE(UninstallValues().empty()) << "the old Uninstall key is deleted";
  EXPECT_FALSE(HostFileExists(InstallDir())) << "the old install directory is deleted";
  EXPECT_FALSE(HostFileExists(PublicDesktop() + "/Vantorix.lnk"));
  EXPECT_FALSE(HostFileExists(CommonPrograms() + "/Vantorix/Vantorix.lnk"));
  EXPECT_FALSE(HostFileExists(WorkDir() + "/RavloInstall.dat")) << "the record goes with the removal";
  std::vector<std::string> log = Messages(ReadLogs());
  ExpectInOrder(log, {"start to run external execute.", "run external execute complete.", "out of thread",
                      "start to download package .", "failed to get main package info, errorCode: -1 ."});
}

TEST_F(InstallTest, ShortcutAndExecuteEdgeCases) {
  // An id in another case keeps its location as the link path; a link that
  // cannot be made is logged and passed over; a stage-2 item without
  // parameters is recorded with an empty part; other stages are ignored.
  WriteInstallJson(
      R"([{"id": "a", "location": "tools/setup.exe", "param": "", "stage": 2},
          {"id": "b", "location": "tools/setup.exe", "param": "--never", "stage": 3}])",
      R"([{"id": "Desktop", "location": "C:/Users/Public/Desktop/Other", "icon": "icon.ico", "name": "Vantorix"},
          {"id": "desktop", "location": "Q:/nowhere/", "icon": "icon.ico", "name": "Vantorix"}])");
  MakePackage("main_1.0.7.7z", PackageFiles("1.0.7"));
  ASSERT_EQ(RunHost({"install"})["install"].asInt(), 0);

  EXPECT_EQ(ReadLink(PublicDesktop() + "/Other").target, L"C:\\Program Files (x86)\\ravlo\\update\\launch.exe");
  EXPECT_TRUE(Contains(Messages(ReadLogs()), "failed to generate shortcut of program: Q:\\nowhere\\Vantorix.lnk ."));
  EXPECT_FALSE(HostFileExists(InstallDir() + "/tools/setup.exe.starts")) << "neither item runs now";
  EXPECT_EQ(Lines(ReadHostFile(WorkDir() + "/RavloInstall.dat")),
            (std::vector<std::string>{std::string("[") + Guid + "]", "tools/setup.exe;=EXECUTE",
                                      "C:\\Users\\Public\\Desktop\\Other=LNK"}));
}

TEST_F(InstallTest, ExtractedFilesReplaceWhatIsAlreadyInstalled) {
  // Without a record the earlier installation is not removed, so the new
  // package is moved over the old files: each must be replaced.
  UseStandardConfig("1.0.7", "Vantorix");
  std::map<std::string, std::string> files = PackageFiles("1.0.7");
  MakePackage("main_1.0.7.7z", files);
  ASSERT_EQ(RunHost({"install"})["install"].asInt(), 0);
  ASSERT_EQ(::unlink((WorkDir() + "/RavloInstall.dat").c_str()), 0);

  UseStandardConfig("1.0.8", "Vantorix");
  MakePackage("main_1.0.8.7z", PackageFiles("1.0.8"));
  ASSERT_EQ(RunHost({"install"})["install"].asInt(), 0);
  EXPECT_EQ(ReadHostFile(InstallDir() + "/ravlo.exe"), "main program 1.0.8");
  EXPECT_EQ(ReadHostFile(InstallDir() + "/doc/说明.txt"), "说明 1.0.8");
  EXPECT_EQ(ReadHostFile(InstallDir() + "/resources/cplus-module/update.json"), "{\"version\": \"1.0.8\"}");
  EXPECT_FALSE(HostFileExists(WorkDir() + "/main_1.0.8"));
}

// A package that marks config\settings.ini read-only installs it so, and
// installs again into the same folder, and once more: the earlier install
// is removed through its record, or (without one) its files are replaced
// where they are. Windows deletes or replaces neither a read-only file.
struct ReadOnlyCase {
  const char* name;
  bool withRecord;  // a shortcut is recorded, so each install removes the one before
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class ReadOnlyPackageTest : public InstallTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlyPackageTest, InstallsAgainAndAgain) {
  const ReadOnlyCase& c = GetParam();
  if (c.withRecord)
    WriteInstallJson("[]", R"([{"id": "desktop", "location": "%DESKTOP%", "icon": "icon.ico", "name": "Vantorix"}])");
  const std::string settings = InstallDir() + "/config/settings.ini";
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE("install " + std::to_string(attempt));
    const std::string content = "[ui]\nattempt=" + std::to_string(attempt) + "\n";
    MakePackage("inst_ro.7z", {{"ravlo.exe", "main program"},
                               {"icon.ico", "icon"},
                               {"config/settings.ini", enginetest::ReadOnlyMark + content}});
    Json::Value reply = RunHost({"install"});
    ASSERT_EQ(reply["install"].asInt(), 0) << reply << ReadLogs();
    std::vector<Json::Value> forms = Service().Requests("install");
    ASSERT_EQ(forms.size(), static_cast<size_t>(attempt));
    EXPECT_EQ(FormField(forms.back(), "errorMsg"), "安装成功");

    EXPECT_EQ(ReadHostFile(settings), content);
    struct stat st {};
    ASSERT_EQ(::stat(settings.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u) << "read-only as the package has it";
    EXPECT_EQ(UninstallValues()[L"InstallLocation"], L"C:\\Program Files (x86)\\ravlo\\");
    EXPECT_EQ(HostFileExists(WorkDir() + "/RavloInstall.dat"), c.withRecord);
    EXPECT_FALSE(HostFileExists(WorkDir() + "/inst_ro")) << "nothing of the attempt stays";
    EXPECT_FALSE(HostFileExists(WorkDir() + "/inst_ro.7z"));

    // A read-only file of the user's in the folder: a removal takes it too.
    const std::string own = InstallDir() + "/user-notes.txt";
    if (attempt > 1) {
      EXPECT_EQ(HostFileExists(own), !c.withRecord);
    }
    testsupport::WriteHostFile(own, "notes");
    ASSERT_EQ(::chmod(own.c_str(), 0444), 0);
    // Read-only updater files of this install: the next one copies over them.
    for (const char* name : {"/update/launch.exe", "/update/skin/skin.zip"}) {
      ASSERT_EQ(::chmod((InstallDir() + name).c_str(), 0444), 0) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Installs, ReadOnlyPackageTest,
                         ::testing::Values(ReadOnlyCase{"removed through the record", true},
                                           ReadOnlyCase{"replaced in place", false}),
                         testsupport::CaseName());

// Items whose names begin with a dot are files like any other: the
// extraction folder is emptied of them, and the next install into the same
// folder finds nothing of the last one's unpacking.
TEST_F(InstallTest, DotNamedItemsInstallAgainAndAgain) {
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE("install " + std::to_string(attempt));
    const std::string mark = std::to_string(attempt);
    MakePackage("inst_a.7z", {{"ravlo.exe", "main program " + mark},
                              {"icon.ico", "icon"},
                              {".bin/prep.exe", "prep " + mark},
                              {".doc/readme.txt", "readme " + mark}});
    Json::Value reply = RunHost({"install"});
    ASSERT_EQ(reply["install"].asInt(), 0) << reply << ReadLogs();
    EXPECT_EQ(ReadHostFile(InstallDir() + "/ravlo.exe"), "main program " + mark);
    EXPECT_EQ(ReadHostFile(InstallDir() + "/.bin/prep.exe"), "prep " + mark);
    EXPECT_EQ(ReadHostFile(InstallDir() + "/.doc/readme.txt"), "readme " + mark);
    EXPECT_FALSE(HostFileExists(WorkDir() + "/inst_a")) << "nothing of the unpacking stays";
  }
}

TEST_F(InstallTest, DownloadCutHalfwayIsResumedByTheNextAttempt) {
  MakePackage("main_1.0.7.7z", PackageFiles("1.0.7"));
  std::string package = ReadHostFile(Service().Dir() + "/main_1.0.7.7z");
  size_t half = package.size() / 2;
  Service().SetSwitches(R"({"download": {"closeAfter": )" + std::to_string(half) + "}}");

  Json::Value reply = RunHost({"install"});
  EXPECT_EQ(reply["install"].asInt(), 1);
  EXPECT_TRUE(reply["downloadFinished"].asBool());
  EXPECT_TRUE(Contains(Messages(ReadLogs()), "the downloaded package is damaged ."));
  // The partial file stays for the next attempt.
  EXPECT_EQ(ReadHostFile(WorkDir() + "/main_1.0.7.7z"), package.substr(0, half));

  Service().SetSwitches("");
  reply = RunHost({"install"});
  EXPECT_EQ(reply["install"].asInt(), 0) << reply;
  std::vector<Json::Value> downloads = Service().Requests("download");
  ASSERT_EQ(downloads.size(), 2u);
  EXPECT_EQ(Header(downloads[1], "Range"), "bytes=" + std::to_string(half) + "-");
  EXPECT_EQ(ReadHostFile(InstallDir() + "/ravlo.exe"), "main program 1.0.7");
}

// A reply that announces no size (the member absent, null or 0) bounds
// nothing: the disk check passes it and the whole package installs.
class UnsizedPackageTest : public InstallTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnsizedPackageTest, Installs) {
  const std::string name = GetParam();
  std::map<std::string, std::string> files = PackageFiles("1.0.7");
  MakePackage("main_1.0.7.7z", files);
  if (name == "absent") {
    Json::Value data;
    data["versionCode"] = 2;
    data["versionName"] = "1.0.7";
    data["downloadUrl"] = Service().BaseUrl() + "/files/main_1.0.7.7z";
    data["md5"] = FileMd5(Service().Dir() + "/main_1.0.7.7z");
    Json::Value reply;
    reply["code"] = 2;
    reply["data"] = data;
    Json::Value catalogue;
    catalogue["packages"]["ravlo"]["reply"] = Json::writeString(Json::StreamWriterBuilder(), reply);
    Service().WriteCatalogue(Json::writeString(Json::StreamWriterBuilder(), catalogue));
  } else {
    MakePackage("main_1.0.7.7z", files, std::string(", \"size\": ") + (name == "null" ? "null" : "0"));
  }
  WriteMachineJson(R"({"network": true, "diskFree": {"C": 1}})");
  EXPECT_EQ(RunHost({"check"})["check"].asInt(), 0);

  Json::Value reply = RunHost({"install"});
  ASSERT_EQ(reply["install"].asInt(), 0) << reply << ReadLogs();
  EXPECT_EQ(Service().Requests("download").size(), 1u);
  for (const auto& file : files) {
    if (file.second != "@standin") {
      EXPECT_EQ(ReadHostFile(InstallDir() + "/" + file.first), file.second) << file.first;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, UnsizedPackageTest, ::testing::Values("absent", "null", "zero"));

// What a failed download leaves never blocks the next install: a package
// that fails its MD5 check goes, unless a cut transfer left the start of
// it (which the next run resumes); a resumed request not answered 206
// starts again from byte 0; no file grows beyond the announced size.
struct LeftoverCase {
  const char* name;
  bool firstRun;      // a failed install makes the leftover; else it is placed
  bool kept;          // the first run leaves its partial file
  const char* range;  // the next run's first Range header: "" none, "half", "full"
};

void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << c.name; }

class LeftoverTest : public InstallTest, public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(LeftoverTest, NextInstallSucceeds) {
  const LeftoverCase& c = GetParam();
  std::string name = c.name;
  MakePackage("main_1.0.7.7z", PackageFiles("1.0.7"));
  std::string package = ReadHostFile(Service().Dir() + "/main_1.0.7.7z");
  std::string md5 = FileMd5(Service().Dir() + "/main_1.0.7.7z");
  std::string left = WorkDir() + "/main_1.0.7.7z";
  size_t half = package.size() / 2;

  if (name == "html page") {
    Service().SetSwitches(R"({"download": {"status": 200, "body": "<html><body>Sign in to the network</body></html>"}})");
  } else if (name == "cut" || name == "cut without a size") {
    if (name == "cut without a size")
      ServeRawPackage("main_1.0.7.7z", package, ", \"size\": null");
    Service().SetSwitches(R"({"download": {"closeAfter": )" + std::to_string(half) + "}}");
  } else if (name == "endless body") {
    Service().SetSwitches(R"({"download": {"endless": true}})");
  } else if (name == "more than announced") {
    MakePackage("main_1.0.7.7z", PackageFiles("1.0.7"), ", \"size\": 1000");
  } else if (name == "damaged bytes") {
    ServeRawPackage("main_1.0.7.7z", Bytes(package.size(), 3), ", \"md5\": \"" + md5 + "\"");
  } else if (name == "full-length damaged file") {
    testsupport::WriteHostFile(left, Bytes(package.size(), 3));
  } else if (name == "file longer than the package") {
    testsupport::WriteHostFile(left, package + "<html>trailing</html>");
  }

  if (c.firstRun) {
    Json::Value reply = RunHost({"install"});
    EXPECT_EQ(reply["install"].asInt(), 1) << reply;
    EXPECT_TRUE(Contains(Messages(ReadLogs()), "the downloaded package is damaged .")) << ReadLogs();
    if (c.kept) {
      EXPECT_EQ(ReadHostFile(left), package.substr(0, half));
    } else {
      EXPECT_FALSE(HostFileExists(left)) << ReadHostFile(left).size() << " bytes left";
    }
    Service().SetSwitches("");
    Service().WriteCatalogue(R"({"packages": {"ravlo": {"versionCode": 2, "versionName": "1.0.7", "file": "main_1.0.7.7z"}}})");
    testsupport::WriteHostFile(Service().Dir() + "/main_1.0.7.7z", package);
  }
  size_t before = Service().Requests("download").size();

  Json::Value reply = RunHost({"install"});
  EXPECT_EQ(reply["install"].asInt(), 0) << reply << ReadLogs();
  EXPECT_EQ(ReadHostFile(InstallDir() + "/ravlo.exe"), "main program 1.0.7");
  std::vector<Json::Value> downloads = Service().Requests("download");
  ASSERT_GT(downloads.size(), before);
  std::string range = std::string(c.range) == "half"   ? "bytes=" + std::to_string(half) + "-"
                      : std::string(c.range) == "full" ? "bytes=" + std::to_string(package.size()) + "-"
                                                       : "<missing>";
  EXPECT_EQ(Header(downloads[before], "Range"), range);
  if (range == "<missing>") {
    EXPECT_EQ(downloads.size(), before + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Leftovers, LeftoverTest,
                         ::testing::Values(LeftoverCase{"html page", true, false, ""},
                                           LeftoverCase{"cut", true, true, "half"},
                                           LeftoverCase{"cut without a size", true, true, "half"},
                                           LeftoverCase{"endless body", true, false, ""},
                                           LeftoverCase{"more than announced", true, false, ""},
                                           LeftoverCase{"damaged bytes", true, false, ""},
                                           LeftoverCase{"full-length damaged file", false, false, "full"},
                                           LeftoverCase{"file longer than the package", false, false, ""}),
                         testsupport::CaseName());

// Failures: the code Install returns, the log line that says why, and what
// the failure leaves.
struct FailureCase {
  const char* name;
  int code;
  const char* logLine;
  const char* nextLogLine = "";  // the line right after logLine, when given
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class InstallFailureTest : public InstallTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(InstallFailureTest, ReturnsItsCode) {
  const FailureCase& c = GetParam();
  std::string name = c.name;
  MakePackage("main_1.0.7.7z", PackageFiles("1.0.7"));
  if (name == "query fails") {
    Service().WriteCatalogue(R"({"packages": {}})");
  } else if (name == "md5 in upper case") {
    std::string md5 = FileMd5(Service().Dir() + "/main_1.0.7.7z");
    std::transform(md5.begin(), md5.end(), md5.begin(), ::toupper);
    MakePackage("main_1.0.7.7z", PackageFiles("1.0.7"), ", \"md5\": \"" + md5 + "\"");
  } else if (name == "damaged archive") {
    ServeRawPackage("main_1.0.7.7z", "7z\xbc\xaf\x27\x1c but nothing after the signature");
  } else if (name == "7z.dll missing") {
    ASSERT_EQ(::unlink((SetupDir() + "/7z.dll").c_str()), 0);
  } else if (name == "updater file missing") {
    ASSERT_EQ(::unlink((SetupDir() + "/unins.exe").c_str()), 0);
  }

  Json::Value reply = RunHost({"install"});
  EXPECT_EQ(reply["install"].asInt(), c.code) << reply;
  EXPECT_NE(reply["finalPercent"].asInt(), 100);
  std::vector<std::string> log = Messages(ReadLogs());
  if (*c.logLine != '\0') {
    auto at = std::find(log.begin(), log.end(), c.logLine);
    EXPECT_NE(at, log.end()) << ReadLogs();
    if (*c.nextLogLine != '\0' && at != log.end()) {
      ASSERT_NE(at + 1, log.end()) << ReadLogs();
      EXPECT_EQ(*(at + 1), c.nextLogLine) << "the extractor's own message";
    }
  }

  // Every attempt is reported once, with its code and text.
  std::vector<Json::Value> forms = Service().Requests("install");
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(FormField(forms[0], "errorCode"), std::to_string(c.code));

  if (name == "query fails") {
    EXPECT_EQ(Service().Requests("download").size(), 0u);
    EXPECT_EQ(FormField(forms[0], "errorMsg"), "下载失败");
  } else if (name == "md5 in upper case") {
    EXPECT_EQ(Service().Requests("download").size(), 1u);
    EXPECT_FALSE(HostFileExists(WorkDir() + "/main_1.0.7.7z")) << "a package that fails its MD5 check goes";
  } else if (name == "damaged archive" || name == "7z.dll missing") {
    EXPECT_EQ(FormField(forms[0], "errorMsg"), "解压失败");
    EXPECT_FALSE(HostFileExists(InstallDir() + "/ravlo.exe")) << "nothing moved";
    EXPECT_TRUE(UninstallValues().empty());
  } else if (name == "updater file missing") {
    EXPECT_TRUE(HostFileExists(InstallDir() + "/update/7z.dll"));
    EXPECT_TRUE(HostFileExists(InstallDir() + "/update/launch.exe"));
    for (const char* later : {"unins.exe", "update.exe", "channel.json"})
      EXPECT_FALSE(HostFileExists(InstallDir() + "/update/" + later)) << later;
    EXPECT_EQ(FormField(forms[0], "errorMsg"), "拷贝文件失败");
    EXPECT_TRUE(HostFileExists(WorkDir() + "/main_1.0.7.7z")) << "no clean-up after a failure";
    EXPECT_TRUE(Contains(log, "generate shortcut of program complete ."));
    EXPECT_FALSE(Contains(log, "start to delete temp files and directories."));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, InstallFailureTest,
    ::testing::Values(FailureCase{"query fails", 1, "failed to get main package info, errorCode: -1 ."},
                      FailureCase{"md5 in upper case", 1, "the downloaded package is damaged ."},
                      FailureCase{"damaged archive", 2, "SevenZip Extract Error", "Open archive: HRESULT = 0x00000001"},
                      FailureCase{"7z.dll missing", 2, "SevenZip Extract Error", "LoadLibrary: GetLastError = 126"},
                      FailureCase{"updater file missing", 6, ""}),
    testsupport::CaseName());

}  // namespace

namespace {

// The statistics upload logs what the service answered and nothing else
// changes. The install fails at its query here, which is reported too.
struct StatisticsCase {
  const char* name;
  const char* switches;
  std::vector<std::string> between;  // log lines between start and finish of the upload
};

void PrintTo(const StatisticsCase& c, std::ostream* os) { *os << c.name; }

class StatisticsReplyTest : public InstallTest, public ::testing::WithParamInterface<StatisticsCase> {};

TEST_P(StatisticsReplyTest, LogsTheReply) {
  const StatisticsCase& c = GetParam();
  Service().WriteCatalogue(R"({"packages": {}})");
  Service().SetSwitches(c.switches);
  Json::Value reply = RunHost({"install"});
  EXPECT_EQ(reply["install"].asInt(), 1);
  EXPECT_EQ(Service().Requests("install").size(), 1u);

  std::vector<std::string> log = Messages(ReadLogs());
  auto start = std::find(log.begin(), log.end(), "start to upload install result.");
  auto finish = std::find(log.begin(), log.end(), "finish to upload install result.");
  ASSERT_NE(start, log.end());
  ASSERT_NE(finish, log.end());
  EXPECT_EQ(std::vector<std::string>(start + 1, finish), c.between);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, StatisticsReplyTest,
    ::testing::Values(
        StatisticsCase{"accepted", "", {}},
        StatisticsCase{"without errCode", R"({"statistics": {"body": "{\"msg\": \"ok\"}"}})", {}},
        StatisticsCase{"refused", R"({"statistics": {"body": "{\"errCode\": 5}"}})",
                       {"upload install result error: 5 ."}},
        StatisticsCase{"not json", R"({"statistics": {"status": 502, "body": "<html>bad gateway</html>"}})",
                       {"data parse error during upload install result: -1 ."}},
        StatisticsCase{"errCode not a number", R"({"statistics": {"body": "{\"errCode\": \"x\"}"}})",
                       {"upload install result error: -1 ."}}),
    testsupport::CaseName());

}  // namespace
