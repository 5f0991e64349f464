#include "engine_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "log_lines.h"
#include "run_program.h"

namespace enginetest {

namespace fs = std::filesystem;

const char ReadOnlyMark[] = "@readonly:";

namespace {

const int HostTimeoutMs = 90000;

// Writes a host file, making its folders one level at a time: a tree of a
// thousand levels is more than the library's recursive maker takes.
void WritePackageFile(const std::string& root, const std::string& relative, const std::string& content) {
  std::string path = root;
  ::mkdir(path.c_str(), 0755);
  for (std::string::size_type from = 0, slash; (slash = relative.find('/', from)) != std::string::npos;
       from = slash + 1) {
    path += "/" + relative.substr(from, slash - from);
    ::mkdir(path.c_str(), 0755);
  }
  std::ofstream out(root + "/" + relative, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string JsonText(const std::string& text) {
  Json::Value value(text);
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

}  // namespace

std::string EngineTest::DriveD() const {
  std::string path = Root() + "/drive_d";
  fs::create_directories(path);
  return path;
}

void EngineTest::SetUp() {
  MachineRootTest::SetUp();
  service_.reset(new testsupport::ServiceProcess(Root() + "/service"));
  ASSERT_TRUE(service_->Started());

  std::string setup = SetupDir();
  CopyHostFile(std::string(RAVLO_BUILD_DIR) + "/tests/engine_host", setup + "/engine_host");
  CopyHostFile(std::string(RAVLO_DIST_DIR) + "/7z.dll", setup + "/7z.dll");
  CopyHostFile(StandinPath("launch.exe"), setup + "/launch.exe");
  CopyHostFile(StandinPath("unins.exe"), setup + "/unins.exe");
  // The updater itself is not what these tests look at: a stand-in takes its place.
  CopyHostFile(StandinPath("launch.exe"), setup + "/update.exe");
  testsupport::WriteHostFile(setup + "/channel.json", "{\"channel\": \"pcclient\"}\n");
  testsupport::WriteHostFile(setup + "/skin/skin.zip", "skin archive of the installer");
  testsupport::WriteHostFile(setup + "/update.json",
                             "{\"updateurl\": " + JsonText(service_->QueryUrl()) +
                                 ", \"updateupdate\": {\"packagename\": \"update\", \"version\": \"1\"},"
                                 " \"updateravlo\": {\"packagename\": \"ravlo\", \"version\": \"1\"},"
                                 " \"updateravlodelta\": {\"packagename\": \"ravlodelta\", \"version\": \"1\"}}\n");
  WriteInstallJson("[]", "[]");
}

void EngineTest::TearDown() {
  if (service_)
    service_->Stop();
  service_.reset();
  MachineRootTest::TearDown();
}

void EngineTest::WriteInstallJson(const std::string& executes, const std::string& shortcuts,
                                  const std::string& version, const std::string& defaultPath) const {
  testsupport::WriteHostFile(SetupDir() + "/install.json",
                             "{\"defaultpath\": " + JsonText(defaultPath) + ", \"version\": " + JsonText(version) +
                                 ", \"mainapp\": \"ravlo.exe\", \"officialurl\": \"https://www.vantorix.example/\","
                                 " \"url\": " + JsonText(service_->BaseUrl()) +
                                 ", \"shortcut\": " + shortcuts + ", \"execute\": " + executes + "}\n");
}

void EngineTest::MakePackage(const std::string& name, const std::map<std::string, std::string>& files,
                             const std::string& extraCatalogue) {
  std::string content = Root() + "/package-" + name;
  fs::remove_all(content);
  for (const auto& file : files) {
    std::string path = content + "/" + file.first;
    if (file.second == "@standin") {
      CopyHostFile(StandinPath("launch.exe"), path);
    } else if (file.second.rfind(ReadOnlyMark, 0) == 0) {
      WritePackageFile(content, file.first, file.second.substr(std::string(ReadOnlyMark).size()));
      ::chmod(path.c_str(), 0444);
    } else {
      WritePackageFile(content, file.first, file.second);
    }
  }
  std::string archive = Service().Dir() + "/" + name;
  fs::remove(archive);
  std::string output;
  int status =
      testsupport::RunProgram({"/usr/bin/7zz", "a", "-t7z", "-mx=1", archive, content + "/."}, &output, 60000);
  ASSERT_EQ(status, 0) << output;
  Service().WriteCatalogue("{\"packages\": {\"ravlo\": {\"versionCode\": 2, \"versionName\": \"1.0.7\", "
                           "\"file\": " + JsonText(name) + extraCatalogue + "}}}");
}

void EngineTest::ServeRawPackage(const std::string& name, const std::string& bytes,
                                 const std::string& extraCatalogue) {
  testsupport::WriteHostFile(Service().Dir() + "/" + name, bytes);
  Service().WriteCatalogue("{\"packages\": {\"ravlo\": {\"versionCode\": 2, \"versionName\": \"1.0.7\", "
                           "\"file\": " + JsonText(name) + extraCatalogue + "}}}");
}

Json::Value EngineTest::RunHost(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {SetupDir() + "/engine_host"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string output;
  int status = testsupport::RunProgram(argv, &output, HostTimeoutMs);
  EXPECT_EQ(status, 0) << output;
  Json::Value reply;
  Json::Reader reader;
  EXPECT_TRUE(reader.parse(output, reply)) << output;
  return reply;
}

std::string EngineTest::ReadLogs() const { return testsupport::ReadLogFiles(WorkDir(), "Install"); }

}  // namespace enginetest
