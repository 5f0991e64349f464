// A machine with the product installed and the demo service serving its
// packages, on which the real update.exe runs as the product's launcher
// starts it; the test answers its message boxes and clicks its buttons as a
// user would, by mouse messages posted to its windows.
#pragma once

#include <windows.h>

#include <json/json.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine_root.h"
#include "service_process.h"

namespace updatertest {

// Processes of the machine with this executable name ("cmd.exe" ...).
std::vector<DWORD> MachineProcesses(const wchar_t* name);

// The interpreters running update.bat for the updater `updater`: its own
// children running cmd.exe (read quickly, from its /proc entries alone),
// or, once it has ended, the machine's cmd.exe processes.
std::vector<DWORD> BatchInterpreters(DWORD updater);

// One package of the service's catalogue.
struct CataloguePackage {
  int versionCode = 1;
  std::string file;   // in the service folder; empty: none
  std::string extra;  // more members, JSON text starting with ","
};

class UpdaterFlowTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Host paths.
  std::string InstallDir() const {
    return installDirHost_.empty() ? DriveC() + "/Program Files (x86)/ravlo" : installDirHost_;
  }
  std::string UpdateDir() const { return InstallDir() + "/update"; }
  std::string WorkDir() const { return DriveC() + "/Program Files (x86)/Common Files/ravlo"; }
  std::string ProductUpdateJson() const { return InstallDir() + "/resources/cplus-module/update.json"; }
  static const char* const UpdateDirWindows;

  testsupport::ServiceProcess& Service() { return *service_; }

  // The catalogue: "update", "ravlo" and "ravlodelta" as given (update.json
  // asks with version 1 for each).
  void WriteCatalogue(const CataloguePackage& updater, const CataloguePackage& main, const CataloguePackage& delta);
  // A 7z package in the service folder (see Make7z); fails the test when
  // the tool fails.
  void MakePackage(const std::string& name, const std::map<std::string, std::string>& files);
  // The product's update.json with the given versions.
  std::string UpdateJsonText(const std::string& updaterVersion, const std::string& mainVersion,
                             const std::string& deltaVersion) const;

  // Moves the installed product to another folder, a Windows path with its
  // trailing backslash ("D:\\ravlo\\"; its drive must exist), as an install
  // there leaves it: the Uninstall entry's InstallLocation names it, the
  // host paths above and StartUpdater follow it.
  void MoveInstallTo(const std::string& windowsDir);

  // Starts update.exe from the update folder with ShellExecuteExW, as the
  // launcher does.
  void StartUpdater();
  // The same from another folder (a Windows path).
  void StartUpdaterIn(const std::wstring& folder);
  // Waits for it to end by itself; its exit code (it is ended and the test
  // fails when it runs longer than timeoutMs).
  DWORD WaitUpdaterExit(int timeoutMs = 90000);

  // Ends the started update.exe at once, as a kill does, and forgets it.
  void KillUpdater();

  // The process id of the started update.exe.
  DWORD UpdaterProcessId() const { return process_ != NULL ? GetProcessId(process_) : 0; }

  // Waits until `done` holds, looking again whenever something changes in
  // the host folder; false on timeout.
  static bool WaitForChange(const std::string& folder, const std::function<bool()>& done, int timeoutMs);

  // Waits for a window of the class (of the updater) to be shown; null on timeout.
  HWND WaitForWindow(const wchar_t* className, int timeoutMs = 60000);
  // Clicks a control of the updater's message box / main window as laid out
  // by its skin (mode 1 hides ButtonNo).
  void ClickInMessageBox(const wchar_t* control, int mode);
  void ClickInMainWindow(const wchar_t* control);

  // The messages of the updater's logs, in order.
  std::vector<std::string> LogMessages() const;
  // The statistics forms the service received, as sent.
  std::vector<std::string> StatisticsBodies();
  // Start records of a stand-in in the update folder ("launch.exe").
  std::vector<Json::Value> Starts(const std::string& program) const;
  // A JSON file of the machine, parsed.
  static Json::Value ReadJson(const std::string& hostPath);
  // Every file of `files` (path below the install folder -> bytes) holds its
  // bytes there; the product's update.json, which runs stamp, is left out.
  void ExpectProductFiles(const std::map<std::string, std::string>& files) const;

 private:
  void Click(const wchar_t* windowClass, const wchar_t* layout, const wchar_t* control, const wchar_t* hidden);

  std::unique_ptr<testsupport::ServiceProcess> service_;
  HANDLE process_ = NULL;
  // Where MoveInstallTo put the product; empty: the default folder on C:.
  std::string installDirHost_;
  std::string updateDirWindows_ = UpdateDirWindows;
};

// True when `lines` holds `wanted` in this order (other lines between).
bool HasInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted);

// Fails the test for each file of `expected` (relative path -> bytes) that
// `found` lacks or holds other bytes of, and for each file `found` has
// besides; `when` names the moment.
void ExpectSameFiles(const std::map<std::string, std::string>& found,
                     const std::map<std::string, std::string>& expected, const std::string& when);

}  // namespace updatertest
