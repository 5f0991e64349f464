/*
 * Tests that each program copied with CopyStandin appends one JSON line per start to a file named
 * after it with ".starts" added, holding its name, arguments and working directory in host and
 * Windows form, exits with the code given by --exit=, and keeps running when told to stay.
 */
#include <json/json.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "machine_root.h"
#include "standin_process.h"

namespace {

class StandinTest : public testsupport::MachineRootTest {};

// A line that does not parse still adds a value, so the count of lines stays right and the failure
// names the line.
std::vector<Json::Value> StartLines(const std::string& file) {
  std::vector<Json::Value> lines;
  std::istringstream in(testsupport::ReadHostFile(file));
  std::string line;
  Json::CharReaderBuilder builder;
  while (std::getline(in, line)) {
    Json::Value value;
    std::string errors;
    std::istringstream one(line);
    EXPECT_TRUE(Json::parseFromStream(builder, one, &value, &errors)) << line;
    lines.push_back(value);
  }
  return lines;
}

TEST_F(StandinTest, EachStartIsRecordedBesideTheProgram) {
  const std::string dir = DriveC() + "/Program Files (x86)/Vantorix";
  const std::string work = DriveC() + "/work dir";
  std::filesystem::create_directories(work);
  for (const char* program : {"launch.exe", "unins.exe", "ravlo.exe"}) {
    SCOPED_TRACE(program);
    const std::string exe = testsupport::CopyStandin(program, dir);
    {
      testsupport::StandinProcess p;
      // A space, a quote and a backslash must reach the record unchanged, each inside a single
      // argument.
      ASSERT_TRUE(p.Start(exe, {"--silent", "two words", "quote\"back\\slash", "--exit=4"}, work));
      EXPECT_EQ(p.WaitExit(), 4);
    }
    {
      testsupport::StandinProcess p;
      ASSERT_TRUE(p.Start(exe, {}, dir));
      EXPECT_EQ(p.WaitExit(), 0);
    }
    const std::vector<Json::Value> lines = StartLines(exe + ".starts");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["program"].asString(), program);
    ASSERT_EQ(lines[0]["args"].size(), 4u);
    EXPECT_EQ(lines[0]["args"][1].asString(), "two words");
    EXPECT_EQ(lines[0]["args"][2].asString(), "quote\"back\\slash");
    EXPECT_EQ(lines[0]["cwd"].asString(), work);
    // The host working directory under drive_c is also recorded in its C: form.
    EXPECT_EQ(lines[0]["cwdWindows"].asString(), "C:\\work dir");
    EXPECT_EQ(lines[1]["args"].size(), 0u);
    EXPECT_EQ(lines[1]["cwdWindows"].asString(), "C:\\Program Files (x86)\\Vantorix");
  }
}

TEST_F(StandinTest, StaysRunningWhenAskedOrWhenItsStayFileExists) {
  const std::string dir = DriveC() + "/Program Files (x86)/Vantorix";
  const std::string exe = testsupport::CopyStandin("ravlo.exe", dir);
  {
    testsupport::StandinProcess p;
    ASSERT_TRUE(p.Start(exe, {"--stay"}, "", true));
    EXPECT_TRUE(testsupport::ProcessRunning(p.Pid()));
  }
  // A file named after the program without its .exe, beside it, makes it stay even with no
  // arguments.
  testsupport::WriteHostFile(dir + "/ravlo.stay", "");
  testsupport::StandinProcess p;
  ASSERT_TRUE(p.Start(exe, {}, "", true));
  EXPECT_TRUE(testsupport::ProcessRunning(p.Pid()));
  // Both starts, with --stay and with the stay file, were recorded.
  EXPECT_EQ(StartLines(exe + ".starts").size(), 2u);
}

}  // namespace
