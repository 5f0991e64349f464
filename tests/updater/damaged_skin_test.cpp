// update.exe as a real process with a damaged skin\skin.zip in its folder:
// a main layout that does not load leaves no window, and the updater ends at
// once with exit code 1 and its log line; a message box whose layout does
// not load returns at once as if closed, so the notice ends the run as its
// close does. debug.log names the file and the reason; nothing is left
// running and no member is read past the skin's bound.
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>

#include "flow_fixture.h"
#include "skin_zip.h"
#include "standin_process.h"

namespace updatertest {
namespace {

namespace fs = std::filesystem;
using testsupport::ZipMember;

const uint64_t Gib = uint64_t{1} << 30;

// True once the child has ended (not yet reaped), false after timeoutMs.
bool EndsWithin(pid_t pid, int timeoutMs) {
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return false;
  pollfd entry = {fd, POLLIN, 0};
  int ready = poll(&entry, 1, timeoutMs);
  close(fd);
  return ready == 1;
}

std::vector<ZipMember> Replace(std::vector<ZipMember> members, const std::string& name, const ZipMember& member) {
  for (ZipMember& m : members) {
    if (m.name == name) m = member;
  }
  return members;
}

struct DamagedSkinCase {
  const char* name;
  std::function<std::string(const std::vector<ZipMember>&)> archive;  // from the updater's real skin
  bool network;
  DWORD exitCode;
  std::vector<std::string> log;  // the updater's log messages
  const char* debugLine;
};

const char* const Failed = "failed to create main window, updater exits.";

const DamagedSkinCase Cases[] = {
    {"not a zip", [](const std::vector<ZipMember>&) { return std::string(4096, 'x'); }, true, 1, {Failed},
     "is not a readable zip archive (Not a zip archive): layout MxUpdateWnd.xml not loaded"},
    {"cut in half",
     [](const std::vector<ZipMember>& m) {
       std::string whole = testsupport::ZipArchive(m);
       return whole.substr(0, whole.size() / 2);
     },
     true, 1, {Failed}, "is not a readable zip archive (Not a zip archive): layout MxUpdateWnd.xml not loaded"},
    {"malformed main layout",
     [](const std::vector<ZipMember>& m) {
       return testsupport::ZipArchive(Replace(m, "MxUpdateWnd.xml", {"MxUpdateWnd.xml", "<Window><<"}));
     },
     true, 1, {Failed}, "skin layout MxUpdateWnd.xml is not valid XML"},
    {"main layout only under ..",
     [](const std::vector<ZipMember>& m) {
       std::vector<ZipMember> moved = m;
       for (ZipMember& member : moved) {
         if (member.name == "MxUpdateWnd.xml") member.name = "../MxUpdateWnd.xml";
       }
       return testsupport::ZipArchive(moved);
     },
     true, 1, {Failed}, "skin layout MxUpdateWnd.xml is missing"},
    {"main layout of 1 GiB stated small",
     [](const std::vector<ZipMember>& m) {
       return testsupport::ZipArchive(Replace(m, "MxUpdateWnd.xml", {"MxUpdateWnd.xml", "", Gib, 1663}));
     },
     true, 1, {Failed}, "skin layout MxUpdateWnd.xml is too large (more than 8388608 bytes, although it states 1663)"},
    // The main layout is whole; the notice cannot be made.
    {"missing box layout",
     [](const std::vector<ZipMember>& m) {
       std::vector<ZipMember> kept;
       for (const ZipMember& member : m) {
         if (member.name != "MxMessageWnd.xml") kept.push_back(member);
       }
       return testsupport::ZipArchive(kept);
     },
     false, 0, {"OnPrepare Into.", "network is bad."},
     "window MxUpdateMessageWnd is not created: its layout MxMessageWnd.xml did not load"},
    {"box layout of 1 GiB",
     [](const std::vector<ZipMember>& m) {
       return testsupport::ZipArchive(Replace(m, "MxMessageWnd.xml", {"MxMessageWnd.xml", "", Gib}));
     },
     false, 0, {"OnPrepare Into.", "network is bad."},
     "skin layout MxMessageWnd.xml is too large (1073741824 bytes, at most 8388608): not loaded"},
};

void PrintTo(const DamagedSkinCase& c, std::ostream* os) { *os << c.name; }

class DamagedSkinTest : public UpdaterFlowTest, public ::testing::WithParamInterface<DamagedSkinCase> {};

TEST_P(DamagedSkinTest, EndsTheUpdaterAtOnceAndSaysWhy) {
  const DamagedSkinCase& c = GetParam();
  WriteCatalogue({1, "", ""}, {2, "", ""}, {2, "", ""});
  testsupport::WriteHostFile(UpdateDir() + "/skin/skin.zip",
                             c.archive(testsupport::SourceSkinMembers({"common", "update"})));
  if (!c.network) WriteMachineJson(R"({"network": false})");
  testsupport::StandinProcess updater;
  ASSERT_TRUE(updater.Start(UpdateDir() + "/update.exe", {}, UpdateDir()));
  ASSERT_TRUE(EndsWithin(updater.Pid(), 60000)) << "update.exe did not end by itself";
  EXPECT_EQ(static_cast<DWORD>(updater.WaitExit()), c.exitCode);
  EXPECT_TRUE(MachineProcesses(L"update.exe").empty());
  EXPECT_EQ(FindWindowW(L"MxUpdateWnd", nullptr), nullptr);
  EXPECT_TRUE(HasInOrder(LogMessages(), c.log));
  if (c.exitCode == 0) {
    std::vector<std::string> messages = LogMessages();
    EXPECT_EQ(std::find(messages.begin(), messages.end(), Failed), messages.end());
  }
  EXPECT_TRUE(Service().Requests("query").empty());
  EXPECT_FALSE(fs::exists(UpdateDir() + "/launch.exe.starts"));
  std::string debug = testsupport::ReadHostFile(Root() + "/debug.log");
  EXPECT_NE(debug.find(c.debugLine), std::string::npos) << debug;
  // update.exe is the only child reaped so far.
  struct rusage usage = {};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 512L * 1024) << "peak KiB of update.exe";
}

INSTANTIATE_TEST_SUITE_P(Skins, DamagedSkinTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<DamagedSkinCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
}  // namespace updatertest
