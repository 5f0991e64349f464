// install.exe as a real process with a damaged skin\skin.zip beside it. A
// main layout that does not load leaves no window: the installer ends at
// once with exit code 1 and its log line, and debug.log names the file and
// the reason. A message box whose layout does not load returns at once as
// if closed, so a start-up notice ends the installer as its close does. An
// oversized image is left out and the page works on. No case leaves a
// process behind, and none costs more than a little memory.
#include <sys/resource.h>

#include <filesystem>

#include "installer_fixture.h"
#include "log_lines.h"
#include "machine_root.h"
#include "skin_zip.h"
#include "standin_process.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;
using testsupport::ZipMember;

struct DamagedSkinCase {
  const char* name;
  // The archive from the installer's real skin (its members, in order).
  std::function<std::string(std::vector<ZipMember>)> archive;
  bool network;
  int exitCode;
  const char* debugLine;  // in debug.log
};

std::vector<ZipMember> Replace(std::vector<ZipMember> members, const std::string& name, const ZipMember& member) {
  for (ZipMember& m : members) {
    if (m.name == name)
      m = member;
  }
  return members;
}

std::vector<ZipMember> Without(std::vector<ZipMember> members, const std::string& name) {
  std::vector<ZipMember> kept;
  for (ZipMember& m : members) {
    if (m.name != name)
      kept.push_back(m);
  }
  return kept;
}

std::string DataOf(const std::vector<ZipMember>& members, const std::string& name) {
  for (const ZipMember& m : members) {
    if (m.name == name)
      return m.data;
  }
  return std::string();
}

const uint64_t Gib = uint64_t{1} << 30;

const DamagedSkinCase Cases[] = {
    {"not a zip", [](std::vector<ZipMember>) { return std::string("PK but not a zip archive\n"); }, true, 1,
     "is not a readable zip archive (Not a zip archive): layout MxInstallMainWnd.xml not loaded"},
    {"cut in half",
     [](std::vector<ZipMember> m) {
       std::string whole = testsupport::ZipArchive(m);
       return whole.substr(0, whole.size() / 2);
     },
     true, 1, "is not a readable zip archive (Not a zip archive): layout MxInstallMainWnd.xml not loaded"},
    {"malformed main layout",
     [](std::vector<ZipMember> m) {
       return testsupport::ZipArchive(
           Replace(m, "MxInstallMainWnd.xml", {"MxInstallMainWnd.xml", "<Window size=\"740,460\"><VerticalLayout"}));
     },
     true, 1, "skin layout MxInstallMainWnd.xml is not valid XML"},
    {"main layout only under ..",
     [](std::vector<ZipMember> m) {
       return testsupport::ZipArchive(Replace(m, "MxInstallMainWnd.xml",
                                              {"../MxInstallMainWnd.xml", DataOf(m, "MxInstallMainWnd.xml")}));
     },
     true, 1, "skin layout MxInstallMainWnd.xml is missing"},
    {"main layout of 1 GiB",
     [](std::vector<ZipMember> m) {
       return testsupport::ZipArchive(Replace(m, "MxInstallMainWnd.xml", {"MxInstallMainWnd.xml", "", Gib}));
     },
     true, 1, "skin layout MxInstallMainWnd.xml is too large (1073741824 bytes, at most 8388608): not loaded"},
    {"main layout of 1 GiB stated small",
     [](std::vector<ZipMember> m) {
       return testsupport::ZipArchive(Replace(m, "MxInstallMainWnd.xml", {"MxInstallMainWnd.xml", "", Gib, 3336}));
     },
     true, 1, "skin layout MxInstallMainWnd.xml is too large (more than 8388608 bytes, although it states 3336)"},
    // The main layout is whole; the start-up notice (no network) cannot be
    // made and returns at once, and the quit after it ends the installer.
    {"missing box layout",
     [](std::vector<ZipMember> m) { return testsupport::ZipArchive(Without(m, "MxMessageWnd.xml")); }, false, 0,
     "window MxInstallMessageWnd is not created: its layout MxMessageWnd.xml did not load"},
    {"box layout of 1 GiB",
     [](std::vector<ZipMember> m) {
       return testsupport::ZipArchive(Replace(m, "MxMessageWnd.xml", {"MxMessageWnd.xml", "", Gib}));
     },
     false, 0, "skin layout MxMessageWnd.xml is too large (1073741824 bytes, at most 8388608): not loaded"},
};

void PrintTo(const DamagedSkinCase& c, std::ostream* os) { *os << c.name; }

class DamagedSkinTest : public InstallerUiTest, public ::testing::WithParamInterface<DamagedSkinCase> {};

TEST_P(DamagedSkinTest, EndsTheInstallerAtOnceAndSaysWhy) {
  const DamagedSkinCase& c = GetParam();
  fs::copy_file(std::string(RAVLO_DIST_DIR) + "/install.exe", SetupDir() + "/install.exe");
  testsupport::WriteHostFile(SetupDir() + "/skin/skin.zip",
                             c.archive(testsupport::SourceSkinMembers({"common", "install", "update"})));
  if (!c.network)
    WriteMachineJson(R"({"network": false})");
  testsupport::StandinProcess installer;
  ASSERT_TRUE(installer.Start(SetupDir() + "/install.exe", {}, SetupDir()));
  // Ended by itself (the process is killed when the test ends otherwise).
  ASSERT_TRUE(WaitUntil([&] { return !testsupport::ProcessRunning(installer.Pid()); }, 60000));
  EXPECT_EQ(installer.WaitExit(), c.exitCode);
  EXPECT_EQ(FindWindowW(L"MxInstallMainWnd", nullptr), nullptr);
  EXPECT_EQ(FindWindowW(L"MxInstallMessageWnd", nullptr), nullptr);

  std::string logs = ReadLogs();
  const char* failed = "failed to create main window, installer exits.";
  if (c.exitCode == 1)
    EXPECT_NE(logs.find(failed), std::string::npos) << logs;
  else
    EXPECT_EQ(logs.find(failed), std::string::npos) << logs;
  std::string debug = testsupport::ReadHostFile(Root() + "/debug.log");
  EXPECT_NE(debug.find(c.debugLine), std::string::npos) << debug;

  // The gigabyte members were never read (install.exe is the only child
  // reaped so far).
  struct rusage usage = {};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 512L * 1024) << "peak KiB of install.exe";
}

INSTANTIATE_TEST_SUITE_P(Skins, DamagedSkinTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<DamagedSkinCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// Images past a skin's bounds: the page opens without them, says so in
// debug.log, and the installer ends as usual (its start-up notice closed).
TEST_F(InstallerUiTest, OversizedImagesAreLeftOutAndThePageOpens) {
  fs::copy_file(std::string(RAVLO_DIST_DIR) + "/install.exe", SetupDir() + "/install.exe");
  std::vector<ZipMember> members = testsupport::SourceSkinMembers({"common", "install", "update"});
  members = Replace(members, "banner.png", {"banner.png", testsupport::BlankPng(16384, 16384)});
  members = Replace(members, "install_normal.png", {"install_normal.png", "", Gib});
  testsupport::WriteHostFile(SetupDir() + "/skin/skin.zip", testsupport::ZipArchive(members));
  WriteMachineJson(R"({"network": false})");
  testsupport::StandinProcess installer;
  ASSERT_TRUE(installer.Start(SetupDir() + "/install.exe", {}, SetupDir()));
  HWND notice = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (notice = FindWindowW(L"MxInstallMessageWnd", nullptr)) != nullptr; }));
  EXPECT_NE(FindWindowW(L"MxInstallMainWnd", nullptr), nullptr);
  ASSERT_TRUE(PostMessageW(notice, WM_CLOSE, 1, 0));
  ASSERT_TRUE(WaitUntil([&] { return !testsupport::ProcessRunning(installer.Pid()); }, 60000));
  EXPECT_EQ(installer.WaitExit(), 0);
  std::string debug = testsupport::ReadHostFile(Root() + "/debug.log");
  EXPECT_NE(debug.find("skin image banner.png is too large: 16384 x 16384"), std::string::npos) << debug;
  EXPECT_NE(debug.find("skin image install_normal.png is too large (1073741824 bytes"), std::string::npos) << debug;
  EXPECT_EQ(debug.find("is not created"), std::string::npos) << debug;
  struct rusage usage = {};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 512L * 1024) << "peak KiB of install.exe";
}

}  // namespace
}  // namespace uitest
