// The environment check before an install, each answer with its log lines,
// from a fresh machine's settings and a running main program.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "engine_fixture.h"
#include "log_lines.h"
#include "standin_process.h"

namespace {

using testsupport::Lines;

struct CheckCase {
  const char* name;
  const char* machineJson;
  const char* installPath;  // empty: the configured one
  int result;
  std::vector<std::string> logLines;  // in this order
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class EnvironmentCheckTest : public enginetest::EngineTest, public ::testing::WithParamInterface<CheckCase> {
 protected:
  void TearDown() override {
    running_.reset();  // killed and reaped
    EngineTest::TearDown();
  }

  // Starts the stand-in main program from the install directory; returns
  // once it runs.
  void StartMainProgram() {
    std::string program = InstallDir() + "/ravlo.exe";
    enginetest::CopyHostFile(enginetest::StandinPath("ravlo.exe"), program);
    running_ = std::make_unique<testsupport::StandinProcess>();
    ASSERT_TRUE(running_->Start(program, {"--stay"}, "", true));  // it said "staying"
  }

  std::unique_ptr<testsupport::StandinProcess> running_;
};

TEST_P(EnvironmentCheckTest, AnswersWithItsLogLines) {
  const CheckCase& c = GetParam();
  std::string name = c.name;
  // The service announces 5000 bytes, whatever the file holds.
  MakePackage("main_1.0.7.7z", {{"ravlo.exe", "main program"}}, ", \"size\": 5000");
  WriteMachineJson(c.machineJson);
  if (name == "main program running")
    StartMainProgram();
  if (name == "main program present but not running")
    enginetest::CopyHostFile(enginetest::StandinPath("ravlo.exe"), InstallDir() + "/ravlo.exe");
  if (std::string(c.installPath).rfind("D:", 0) == 0)
    DriveD();
  if (name == "size query fails")
    Service().WriteCatalogue(R"({"packages": {}})");

  std::vector<std::string> args = {"check"};
  if (*c.installPath) {
    args.push_back("--install-path");
    args.push_back(c.installPath);
  }
  Json::Value reply = RunHost(args);
  ASSERT_TRUE(reply["init"].asBool());
  EXPECT_EQ(reply["check"].asInt(), c.result);

  std::vector<std::string> messages;
  for (const std::string& line : Lines(ReadLogs())) {
    std::string message = testsupport::LogMessage(line);
    if (message.find("errorCode") == std::string::npos)  // a failed size query is not the check's
      messages.push_back(message);
  }
  EXPECT_EQ(messages, c.logLines);
  if (c.result == 4 && std::string(c.installPath).rfind("C:\\Apps\\", 0) == 0) {
    EXPECT_FALSE(enginetest::HostFileExists(DriveC() + "/Apps")) << "refused before anything is made";
  }
  if (c.result != 4 && !*c.installPath) {
    EXPECT_TRUE(enginetest::HostFileExists(InstallDir())) << "the check makes the install directory";
  }
}

class InstallPathTest : public enginetest::EngineTest {};

TEST_F(InstallPathTest, FollowsTheDefaultPath) {
  WriteMachineJson(R"({"network": false})");
  const std::pair<std::string, std::string> cases[] = {
      {"D:/Apps/", "D:\\Apps\\ravlo\\"},
      {"D:\\Apps", "D:\\Appsravlo\\"},
      {"C:/Program Files (x86)/", "C:\\Program Files (x86)\\ravlo\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    WriteInstallJson("[]", "[]", "1.0.7", c.first);
    EXPECT_EQ(RunHost({"check"})["installPath"].asString(), c.second);
  }
}

const std::string RunningPath = "C:\\Program Files (x86)\\ravlo\\ravlo.exe";
// Install folders whose full paths, with their trailing backslash, have 252,
// 237 and 236 characters. A folder to create may have at most 247, and the
// install makes update\skin\ below the folder for the updater's skin: 236
// is the deepest folder the installer's own files fit below.
const std::string TooDeepPath = "C:\\Apps\\" + std::string(237, 'd') + "\\ravlo\\";
const std::string SkinTooDeepPath = "C:\\Apps\\" + std::string(222, 'd') + "\\ravlo\\";
const std::string DeepestPath = "C:\\Apps\\" + std::string(221, 'd') + "\\ravlo\\";
const std::string SkinArchive = "update\\skin\\skin.zip";

INSTANTIATE_TEST_SUITE_P(
    Answers, EnvironmentCheckTest,
    ::testing::Values(
        CheckCase{"ready", R"({"network": true, "diskFree": {"C": 1073741824}})", "", 0, {}},
        CheckCase{"main program present but not running", R"({"network": true, "diskFree": {"C": 1073741824}})",
                  "", 0, {}},
        CheckCase{"no network", R"({"network": false, "diskFree": {"C": 100}})", "", 1, {"network is not ok ."}},
        CheckCase{"system drive short", R"({"network": true, "diskFree": {"C": 100}})", "", 2,
                  {"system disk does not have enough space : 100 ", "disk space is not enough ."}},
        CheckCase{"free space equal to the package size", R"({"network": true, "diskFree": {"C": 5000}})", "",
                  2, {"system disk does not have enough space : 5000 ", "disk space is not enough ."}},
        CheckCase{"one byte more than the package", R"({"network": true, "diskFree": {"C": 5001}})", "", 0, {}},
        CheckCase{"size query fails", R"({"network": true, "diskFree": {"C": 1}})", "", 0, {}},
        CheckCase{"both drives short", R"({"network": true, "diskFree": {"C": 100, "D": 100}})", "D:\\ravlo\\", 2,
                  {"system disk does not have enough space : 100 ", "disk space is not enough ."}},
        CheckCase{"install drive short", R"({"network": true, "diskFree": {"C": 1073741824, "D": 4000}})",
                  "D:\\ravlo\\", 2,
                  {"install disk does not have enough space : 4000", "disk space is not enough ."}},
        CheckCase{"main program running", R"({"network": true, "diskFree": {"C": 1073741824}})", "", 3,
                  {"main program is running : " + RunningPath, "main program is in running now ."}},
        CheckCase{"install path on a missing drive", R"({"network": false})", "Q:\\ravlo\\", 4,
                  {"\xB4\xB4\xBD\xA8\xC4\xBF\xC2\xBC\xCA\xA7\xB0\xDC Q:\\ravlo\\ \xA1\xA3",  // from creating it
                   "install path is not valid : Q:\\ravlo\\ ", "install path is invalid ."}},
        CheckCase{"install folder named as Windows refuses", R"({"network": true})",
                  "C:\\Program Files (x86)\\bad|dir?\\ravlo\\", 4,
                  {"\xB4\xB4\xBD\xA8\xC4\xBF\xC2\xBC\xCA\xA7\xB0\xDC C:\\Program Files (x86)\\bad|dir? \xA1\xA3",
                   "install path is not valid : C:\\Program Files (x86)\\bad|dir?\\ravlo\\ ",
                   "install path is invalid ."}},
        // Refused before anything is made: a folder named as a device holds no file.
        CheckCase{"install folder under a device name", R"({"network": true})", "C:\\Apps\\aux.d\\ravlo\\", 4,
                  {"C:\\Apps\\aux.d\\ravlo\\update\\skin\\skin.zip cannot be placed (error 123) .",
                   "install path is not valid : C:\\Apps\\aux.d\\ravlo\\ ", "install path is invalid ."}},
        // Refused before anything is made: the folder is not created.
        CheckCase{"install folder past the folder limit", R"({"network": true})", TooDeepPath.c_str(), 4,
                  {TooDeepPath + SkinArchive + " cannot be placed (error 206) .",
                   "install path is not valid : " + TooDeepPath + " ", "install path is invalid ."}},
        CheckCase{"install folder too deep for the updater's skin", R"({"network": true})",
                  SkinTooDeepPath.c_str(), 4,
                  {SkinTooDeepPath + SkinArchive + " cannot be placed (error 206) .",
                   "install path is not valid : " + SkinTooDeepPath + " ", "install path is invalid ."}},
        CheckCase{"deepest install folder", R"({"network": true, "diskFree": {"C": 1073741824}})",
                  DeepestPath.c_str(), 0, {}}),
    testsupport::CaseName());

}  // namespace
