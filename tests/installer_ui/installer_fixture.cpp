#include "installer_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "log_lines.h"
#include "machine_root.h"
#include "run_program.h"

namespace uitest {

namespace fs = std::filesystem;

namespace {

std::string JsonText(const std::string& text) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, Json::Value(text));
}

void CopyInto(const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(to).parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

}  // namespace

void InstallerUiTest::SetUp() {
  const char* root = ::getenv("WIN32_MACHINE_ROOT");
  ASSERT_NE(root, nullptr) << "run through the staging main";
  root_ = root;
  service_.reset(new testsupport::ServiceProcess(root_ + "/service"));
  ASSERT_TRUE(service_->Started());

  // What build/dist ships beside install.exe.
  const std::string dist = RAVLO_DIST_DIR;
  const std::string setup = SetupDir();
  for (const char* name : {"7z.dll", "License.rtf", "launch.exe", "unins.exe", "update.exe", "channel.json",
                           "skin/skin.zip"})
    CopyInto(dist + "/" + name, setup + "/" + name);
  testsupport::WriteHostFile(
      setup + "/install.json",
      "{\"defaultpath\": \"C:/Program Files (x86)/\", \"version\": \"1.0.7\", \"mainapp\": \"bin/ravlo.exe\","
      " \"officialurl\": \"https://www.vantorix.com/\", \"url\": " + JsonText(service_->BaseUrl()) +
          ", \"shortcut\": [], \"execute\": []}\n");
  testsupport::WriteHostFile(setup + "/update.json",
                             "{\"updateurl\": " + JsonText(service_->QueryUrl()) +
                                 ", \"updateupdate\": {\"packagename\": \"update\", \"version\": \"1\"},"
                                 " \"updateravlo\": {\"packagename\": \"ravlo\", \"version\": \"1\"},"
                                 " \"updateravlodelta\": {\"packagename\": \"ravlodelta\", \"version\": \"1\"}}\n");
  WriteMachineJson(R"({"network": true, "adapters": [{"type": 6, "mac": "00-1A-2B-3C-4D-5E"}]})");

  // The framework as wWinMain sets it up.
  DuiLib::CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
  DuiLib::CPaintManagerUI::SetResourcePath(
      (DuiLib::CPaintManagerUI::GetInstancePath() + L"\\skin").GetData());
  DuiLib::CPaintManagerUI::SetResourceZip(L"skin.zip", false);
}

void InstallerUiTest::TearDown() {
  if (service_)
    service_->Stop();
  service_.reset();
}

void InstallerUiTest::WriteMachineJson(const std::string& json) const {
  testsupport::WriteHostFile(root_ + "/machine.json", json);
}

void InstallerUiTest::MakePackage(const std::map<std::string, std::string>& files) {
  std::string content = root_ + "/package";
  fs::remove_all(content);
  for (const auto& file : files) {
    std::string path = content + "/" + file.first;
    if (file.second == "@ravlo")
      CopyInto(std::string(RAVLO_DIST_DIR) + "/ravlo.exe", path);
    else
      testsupport::WriteHostFile(path, file.second);
  }
  std::string archive = Service().Dir() + "/main.7z";
  fs::remove(archive);
  std::string output;
  ASSERT_EQ(testsupport::RunProgram({"/usr/bin/7zz", "a", "-t7z", "-mx=1", archive, content + "/."}, &output, 60000),
            0)
      << output;
  Service().WriteCatalogue(
      R"({"packages": {"ravlo": {"versionCode": 2, "versionName": "1.0.7", "file": "main.7z"}}})");
}

void InstallerUiTest::ServeRawPackage(const std::string& bytes) {
  testsupport::WriteHostFile(Service().Dir() + "/main.7z", bytes);
  Service().WriteCatalogue(
      R"({"packages": {"ravlo": {"versionCode": 2, "versionName": "1.0.7", "file": "main.7z"}}})");
}

std::vector<Json::Value> InstallerUiTest::StatisticsForms() const {
  std::vector<Json::Value> forms;
  for (const Json::Value& request : service_->Requests("install"))
    forms.push_back(request["form"]);
  return forms;
}

std::string InstallerUiTest::ReadLogs() const { return testsupport::ReadLogFiles(WorkDir(), "Install"); }

std::string Letters(size_t size, unsigned seed) {
  std::string bytes(size, 'a');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<char>('a' + (x & 3));
  }
  return bytes;
}

bool WaitUntil(const std::function<bool()>& check, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!check()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace uitest

#include "InstallerMessages.h"
#include "MxInstallMainWnd.h"

namespace uitest {

void OpenMainWindow(MxInstallMainWnd& window) {
  window.Create(nullptr, L"Vantorix主窗口", InstallWindowStyle, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                CW_USEDEFAULT, nullptr);
  SetPropW(window.GetHWND(), SingleInstanceWord, reinterpret_cast<HANDLE>(1));
  window.CenterWindow();
  window.ShowWindow(true, true);
}

}  // namespace uitest
