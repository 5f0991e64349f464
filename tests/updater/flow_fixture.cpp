#include "flow_fixture.h"

#include <shellapi.h>
#include <tlhelp32.h>
#include <sys/inotify.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "Constants.h"
#include "RegistryKey.h"
#include "UIlib.h"
#include "archive_maker.h"
#include "log_lines.h"
#include "test_files.h"
#include "ui_automation.h"

namespace updatertest {

namespace fs = std::filesystem;

const char* const UpdaterFlowTest::UpdateDirWindows = "C:\\Program Files (x86)\\ravlo\\update";

namespace {

std::string JsonText(const std::string& text) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, Json::Value(text));
}

void SetRegistryString(RegistryKey& key, const wchar_t* name, const std::wstring& value) {
  ASSERT_EQ(RegSetValueExW(key.GetKey(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// A window of one of the updater's layouts in this process, laid out as the
// updater's own: where its controls lie.
class LayoutReplica : public DuiLib::WindowImplBase {
 public:
  explicit LayoutReplica(const wchar_t* layout) : layout_(layout) {}
  LPCWSTR GetWindowClassName() const override { return L"UpdaterTestLayoutReplica"; }

 protected:
  DuiLib::CDuiString GetSkinFolder() override { return L""; }
  DuiLib::CDuiString GetSkinFile() override { return layout_; }

 private:
  const wchar_t* layout_;
};

}  // namespace

std::vector<DWORD> MachineProcesses(const wchar_t* name) {
  std::vector<DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (std::wstring(entry.szExeFile) == name) found.push_back(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  return found;
}

void UpdaterFlowTest::SetUp() {
  MachineRootTest::SetUp();
  ::setenv("WIN32_UI_HEADLESS", "1", 1);
  WriteMachineJson(R"({"network": true, "adapters": [{"type": 6, "mac": "00-1A-2B-3C-4D-5E"}]})");
  service_.reset(new testsupport::ServiceProcess(Root() + "/service"));
  ASSERT_TRUE(service_->Started());

  // The installed product: the updater folder as the installer leaves it.
  const std::string dist = RAVLO_DIST_DIR;
  enginetest::CopyHostFile(dist + "/update.exe", UpdateDir() + "/update.exe");
  enginetest::CopyHostFile(dist + "/7z.dll", UpdateDir() + "/7z.dll");
  enginetest::CopyHostFile(dist + "/launch.exe", UpdateDir() + "/launch.exe");
  enginetest::CopyHostFile(dist + "/unins.exe", UpdateDir() + "/unins.exe");
  enginetest::CopyHostFile(std::string(RAVLO_BUILD_DIR) + "/skin-update/skin.zip", UpdateDir() + "/skin/skin.zip");
  testsupport::WriteHostFile(UpdateDir() + "/channel.json", "{\"channel\": \"pcclient\"}\n");
  testsupport::WriteHostFile(InstallDir() + "/ravlo.txt", "version 1");
  testsupport::WriteHostFile(ProductUpdateJson(), UpdateJsonText("1", "1", "1"));

  RegistryKey key(HKEY_LOCAL_MACHINE, NULL, L"", KEY_ALL_ACCESS, false);
  ASSERT_TRUE(key.CreateKey(RegUninstallKey + RegProductKey));
  SetRegistryString(key, L"InstallLocation", L"C:\\Program Files (x86)\\ravlo\\");
  SetRegistryString(key, L"Url", Wide(service_->BaseUrl()));
  SetRegistryString(key, L"OfficialUrl", L"https://www.vantorix.example/");
  key.Close();

  // The skin the updater reads, for this process's replicas of its windows.
  DuiLib::CPaintManagerUI::SetResourcePath(L"C:\\Program Files (x86)\\ravlo\\update\\skin");
  DuiLib::CPaintManagerUI::SetResourceZip(L"skin.zip");
}

void UpdaterFlowTest::TearDown() {
  if (process_ != NULL) {
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 1);
    CloseHandle(process_);
    process_ = NULL;
  }
  // A batch file the updater started and the test did not wait for: its
  // interpreter is ended with the machine.
  for (DWORD pid : MachineProcesses(L"cmd.exe")) {
    HANDLE interpreter = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (interpreter == NULL) continue;
    TerminateProcess(interpreter, 1);
    WaitForSingleObject(interpreter, 10000);
    CloseHandle(interpreter);
  }
  if (service_) service_->Stop();
  service_.reset();
  MachineRootTest::TearDown();
}

std::string UpdaterFlowTest::UpdateJsonText(const std::string& updaterVersion, const std::string& mainVersion,
                                            const std::string& deltaVersion) const {
  return "{\"updateurl\": " + JsonText(service_->QueryUrl()) +
         ", \"updateupdate\": {\"packagename\": \"update\", \"version\": " + JsonText(updaterVersion) +
         "}, \"updateravlo\": {\"packagename\": \"ravlo\", \"version\": " + JsonText(mainVersion) +
         "}, \"updateravlodelta\": {\"packagename\": \"ravlodelta\", \"version\": " + JsonText(deltaVersion) +
         "}}\n";
}

void UpdaterFlowTest::WriteCatalogue(const CataloguePackage& updater, const CataloguePackage& main,
                                     const CataloguePackage& delta) {
  auto entry = [](const std::string& name, const CataloguePackage& package) {
    std::string v = std::to_string(package.versionCode);
    return JsonText(name) + ": {\"versionCode\": " + v + ", \"versionName\": \"" + v + ".0." + v +
           "\", \"text\": \"" + name + " " + v + "\"" +
           (package.file.empty() ? "" : ", \"file\": " + JsonText(package.file)) + package.extra + "}";
  };
  Service().WriteCatalogue("{\"packages\": {" + entry("update", updater) + ", " + entry("ravlo", main) + ", " +
                           entry("ravlodelta", delta) + "}}");
}

void UpdaterFlowTest::MakePackage(const std::string& name, const std::map<std::string, std::string>& files) {
  std::string error;
  ASSERT_TRUE(Make7z(Service().Dir() + "/" + name, files, &error)) << error;
}

void UpdaterFlowTest::MoveInstallTo(const std::string& windowsDir) {
  std::string host = Root() + "/drive_" + static_cast<char>(std::tolower(static_cast<unsigned char>(windowsDir[0])));
  for (char c : windowsDir.substr(2)) host += c == '\\' ? '/' : c;
  while (host.back() == '/') host.pop_back();
  fs::create_directories(host);
  fs::copy(InstallDir(), host, fs::copy_options::recursive);
  fs::remove_all(InstallDir());
  installDirHost_ = host;
  updateDirWindows_ = windowsDir + "update";

  RegistryKey key(HKEY_LOCAL_MACHINE, NULL, L"", KEY_ALL_ACCESS, false);
  ASSERT_TRUE(key.CreateKey(RegUninstallKey + RegProductKey));
  SetRegistryString(key, L"InstallLocation", Wide(windowsDir));
  key.Close();
  DuiLib::CPaintManagerUI::SetResourcePath(Wide(updateDirWindows_ + "\\skin").c_str());
}

void UpdaterFlowTest::StartUpdater() { StartUpdaterIn(Wide(updateDirWindows_)); }

void UpdaterFlowTest::StartUpdaterIn(const std::wstring& folder) {
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"open";
  std::wstring file = folder + L"\\update.exe";
  std::wstring dir = folder;
  info.lpFile = file.c_str();
  info.lpDirectory = dir.c_str();
  info.nShow = SW_SHOWNORMAL;
  ASSERT_TRUE(ShellExecuteExW(&info));
  process_ = info.hProcess;
}

DWORD UpdaterFlowTest::WaitUpdaterExit(int timeoutMs) {
  EXPECT_NE(process_, (HANDLE)NULL);
  if (process_ == NULL) return (DWORD)-1;
  DWORD waited = WaitForSingleObject(process_, (DWORD)timeoutMs);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "update.exe did not end by itself";
  if (waited != WAIT_OBJECT_0) TerminateProcess(process_, 1);
  DWORD code = (DWORD)-1;
  GetExitCodeProcess(process_, &code);
  return code;
}

void UpdaterFlowTest::KillUpdater() {
  if (process_ == NULL) return;
  TerminateProcess(process_, 9);
  WaitForSingleObject(process_, 30000);
  CloseHandle(process_);
  process_ = NULL;
}

bool UpdaterFlowTest::WaitForChange(const std::string& folder, const std::function<bool()>& done, int timeoutMs) {
  fs::create_directories(folder);
  int fd = inotify_init1(IN_CLOEXEC);
  inotify_add_watch(fd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool finished = done();
  char events[4096];
  while (!finished && std::chrono::steady_clock::now() < deadline) {
    pollfd watched = {fd, POLLIN, 0};
    if (poll(&watched, 1, 1000) > 0) (void)!read(fd, events, sizeof events);
    finished = done();
  }
  close(fd);
  return finished;
}

HWND UpdaterFlowTest::WaitForWindow(const wchar_t* className, int timeoutMs) {
  // Every change of a window is a change of its record under <root>/windows.
  HWND found = NULL;
  WaitForChange(
      Root() + "/windows",
      [className, &found] {
        HWND hwnd = FindWindowW(className, NULL);
        found = hwnd != NULL && IsWindowVisible(hwnd) ? hwnd : (HWND)NULL;
        return found != NULL;
      },
      timeoutMs);
  EXPECT_NE(found, (HWND)NULL) << "no window of its class was shown";
  return found;
}

void UpdaterFlowTest::Click(const wchar_t* windowClass, const wchar_t* layout, const wchar_t* control,
                            const wchar_t* hidden) {
  HWND target = WaitForWindow(windowClass);
  if (target == NULL) return;
  RECT client = {0, 0, 0, 0};
  GetClientRect(target, &client);
  LayoutReplica replica(layout);
  replica.Create(NULL, L"replica", WS_POPUP, 0);
  ASSERT_NE(replica.GetHWND(), (HWND)NULL);
  replica.ResizeClient(client.right - client.left, client.bottom - client.top);
  if (hidden != nullptr) replica.GetPaintManager().FindControl(hidden)->SetVisible(false);
  replica.GetPaintManager().UpdateLayout();
  DuiLib::CControlUI* button = replica.GetPaintManager().FindControl(control);
  ASSERT_NE(button, nullptr);
  POINT point = DuiLib::ControlCentre(button);
  DestroyWindow(replica.GetHWND());
  EXPECT_TRUE(DuiLib::PostClickAt(target, point));
}

void UpdaterFlowTest::ClickInMessageBox(const wchar_t* control, int mode) {
  Click(L"MxUpdateMessageWnd", L"MxMessageWnd.xml", control, mode == 1 ? L"ButtonNo" : nullptr);
}

void UpdaterFlowTest::ClickInMainWindow(const wchar_t* control) {
  Click(L"MxUpdateWnd", L"MxUpdateWnd.xml", control, nullptr);
}

std::vector<std::string> UpdaterFlowTest::LogMessages() const {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(WorkDir(), error)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("Update", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".log")
      names.push_back(entry.path().string());
  }
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) text += testsupport::ReadHostFile(name);
  return testsupport::LogMessages(text);
}

std::vector<std::string> UpdaterFlowTest::StatisticsBodies() {
  std::vector<std::string> bodies;
  for (const Json::Value& request : Service().Requests("update")) bodies.push_back(request["body"].asString());
  return bodies;
}

std::vector<Json::Value> UpdaterFlowTest::Starts(const std::string& program) const {
  std::vector<Json::Value> starts;
  std::istringstream lines(testsupport::ReadHostFile(UpdateDir() + "/" + program + ".starts"));
  std::string line;
  while (std::getline(lines, line)) {
    Json::Value record;
    Json::Reader reader;
    if (reader.parse(line, record)) starts.push_back(record);
  }
  return starts;
}

void UpdaterFlowTest::ExpectProductFiles(const std::map<std::string, std::string>& files) const {
  for (const auto& file : files) {
    if (file.first == "resources/cplus-module/update.json") continue;
    EXPECT_TRUE(testsupport::ReadHostFile(InstallDir() + "/" + file.first) == file.second) << file.first;
  }
}

Json::Value UpdaterFlowTest::ReadJson(const std::string& hostPath) {
  Json::Value value;
  Json::Reader reader;
  EXPECT_TRUE(reader.parse(testsupport::ReadHostFile(hostPath), value)) << hostPath;
  return value;
}

std::vector<DWORD> BatchInterpreters(DWORD updater) {
  std::vector<DWORD> found;
  const std::string proc = "/proc/" + std::to_string(updater);
  const std::string stat = testsupport::ReadHostFile(proc + "/stat");
  const size_t state = stat.rfind(')');
  if (state == std::string::npos || state + 2 >= stat.size() || stat[state + 2] == 'Z')
    return MachineProcesses(L"cmd.exe");
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(proc + "/task", error)) {
    std::istringstream children(testsupport::ReadHostFile(task.path().string() + "/children"));
    for (DWORD child; children >> child;) {
      std::error_code linkError;
      const std::filesystem::path exe = std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", linkError);
      if (!linkError && exe.filename() == "cmd.exe") found.push_back(child);
    }
  }
  return found;
}

bool HasInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  size_t at = 0;
  for (const std::string& line : lines) {
    if (at < wanted.size() && line == wanted[at]) at++;
  }
  return at == wanted.size();
}

void ExpectSameFiles(const std::map<std::string, std::string>& found,
                     const std::map<std::string, std::string>& expected, const std::string& when) {
  for (const auto& file : expected) {
    const auto it = found.find(file.first);
    if (it == found.end()) {
      ADD_FAILURE() << when << ": " << file.first << " is missing";
    } else if (it->second != file.second) {
      ADD_FAILURE() << when << ": " << file.first << " has other bytes";
    }
  }
  for (const auto& file : found) {
    if (expected.count(file.first) == 0) ADD_FAILURE() << when << ": " << file.first << " is left";
  }
}

}  // namespace updatertest
