// OnPrepare: the whole update run, on the UI thread, from the main window's
// "windowinit". It ends the program in one of these ways:
//
//   no network                  box "网络连接异常，请检查网络后再试", quit
//   update.json unreadable      box "初始化配置文件错误", quit
//   update_update left over     update.bat started again, quit
//   updater package installed   update.bat started, quit
//   updater package failed      box (notice), ravlo.exe beside the updater, quit
//   nothing to update           launch.exe, quit
//   main or delta package failed  box (package failure), quit
//   main and/or delta installed   the timer's next tick: bar 100, launch.exe, quit

#include "MxUpdateWnd.h"

#include <wininet.h>

#include "Constants.h"
#include "FileHelpers.h"
#include "JsonConfig.h"
#include "Log.h"
#include "MxUpdateKernel.h"
#include "MxUpdateMessageWnd.h"
#include "MxUpdateProgress.h"
#include "SideNames.h"
#include "StringConvert.h"
#include "SystemUtils.h"
#include "UpdateResult.h"
#include "UpdateStaging.h"
#include "UpdateWindowMessages.h"
#include "UpdaterHandOverNote.h"
#include "UpdaterSelfReplace.h"

namespace {

const wchar_t BoxTitle[] = L"提示";

DuiLib::CDuiString VersionLine(const std::wstring& versionName) {
  DuiLib::CDuiString line;
  line.Format(VersionTooLowFormat.c_str(), versionName.c_str());
  return line;
}

// Records a package's new version code in the product's update.json. When
// the file does not take it (it cannot be written, or the JSON library
// cannot take it: a root or package entry of another kind, nesting beyond
// its limit) a line says so; the next run is offered the package again.
void StampProductVersion(const std::wstring& updateJsonPath, const wchar_t* key, int32_t versionCode) {
  bool recorded = false;
  try {
    JsonConfig config;
    config.Load(updateJsonPath);
    config.SetPackageVersion(key, std::to_wstring(versionCode));
    recorded = config.Save(L"");
  } catch (...) {
    WriteLog("update config file error during updating.");
  }
  if (!recorded) {
    WriteLog("version %d of %s cannot be recorded in update.json.", (int)versionCode, WideToAnsi(key).c_str());
  }
}

// The updater version the product's update.json records; "" when it
// cannot be read.
std::wstring RecordedUpdaterVersion(MxUpdateKernel* kernel) {
  UpdateConfig config;
  try {
    ReadUpdateConfig(ProductUpdateJsonPath(kernel->GetInstallDir()), config);
  } catch (...) {
  }
  return config.updater.version;
}

}  // namespace

int MxUpdateWnd::RunProductStep(const MainPackageInfo& info, int (MxUpdateKernel::*step)(), int object) {
  if (labelFeature != nullptr) labelFeature->SetText(VersionLine(info.versionName));
  UpdateResult record;
  BeginUpdateResult(record);
  if (textUpdateDetail != nullptr) textUpdateDetail->SetText(info.text.c_str());
  int result = (GetUpdateKernel()->*step)();
  FinishUpdateResult(record, result, object);
  return result;
}

void MxUpdateWnd::OnPrepare(DuiLib::TNotifyUI& /*msg*/) {
  MxUpdateKernel* kernel = GetUpdateKernel();
  WriteLog("OnPrepare Into.");
  ShowWindow(false, true);
  kernel->SetOwner(m_hWnd);

  // What a run ended part way left behind: the names a step of either
  // program listed beside its targets (the installer's only while no
  // installer runs), the packages and unpacking folders; an update_update
  // that is not in place yet is handed over again. When that cannot be done
  // here, this updater goes on as on any run.
  StepLeftoverScope leftovers;
  leftovers.installFolders.push_back(AddBackslash(RemoveLastPathComponent(GetModuleDir())));
  if (!kernel->GetInstallDir().empty()) leftovers.installFolders.push_back(AddBackslash(kernel->GetInstallDir()));
  leftovers.updaterFolders.push_back(GetModuleDir());
  leftovers.installerList = !NamedMutexHeld(InstallerMutexName);
  RemoveStepLeftovers(kernel->GetWorkDir(), leftovers);
  RemoveUpdateLeftovers(kernel->GetWorkDir());
  if (UpdaterHandOverPending(kernel->GetWorkDir() + NameUpdateUpdate, RecordedUpdaterVersion(kernel))) {
    WriteLog("update_update is left over, hand it over again.");
    if (FinishUpdaterHandOver(kernel->GetWorkDir() + NameUpdateUpdate)) {
      ::PostMessageW(m_hWnd, WM_UPDATE_QUIT, 0, 0);
      return;
    }
  }

  DWORD flags = 0;
  if (InternetGetConnectedState(&flags, 0) == FALSE) {
    WriteLog("network is bad.");
    ShowUpdateMessageBox(this, BoxTitle, L"网络连接异常，请检查网络后再试", UpdateMessageNotice);
    ::PostMessageW(m_hWnd, WM_UPDATE_QUIT, 0, 0);
    return;
  }

  if (!kernel->LoadUpdateConfig()) {
    WriteLog("failed to init config from update.json.");
    ShowUpdateMessageBox(this, BoxTitle, L"初始化配置文件错误", UpdateMessageNotice);
    ::PostMessageW(m_hWnd, WM_UPDATE_QUIT, 0, 0);
    return;
  }

  if (kernel->QueryUpdaterPackage()) {
    // The window stays hidden throughout.
    WriteLog("update.7z need to update.");
    if (labelFeature != nullptr) labelFeature->SetText(VersionLine(kernel->GetUpdaterPackageInfo().versionName));
    UpdateResult record;
    BeginUpdateResult(record);
    int result = kernel->UpdateUpdaterPackage();
    FinishUpdateResult(record, result, UpdateObjectUpdater);
    if (result == UpdateSucceeded) {
      ReplaceUpdaterFiles(kernel->GetWorkDir() + NameUpdateUpdate);
    } else {
      WriteLog("fail to update update.7z");
      ShowUpdateMessageBox(this, BoxTitle, L"Update更新失败, 您可前往官网下载最新安装包", UpdateMessageNotice);
      kernel->LaunchProgram(false);
    }
    ::PostMessageW(m_hWnd, WM_UPDATE_QUIT, 0, 0);
    return;
  }

  if (!kernel->CheckProductUpdates()) {
    WriteLog("no need update Ravlo and RavloDelta, now run launch.exe");
    kernel->LaunchProgram(true);
    ::PostMessageW(m_hWnd, WM_UPDATE_QUIT, 0, 0);
    WriteLog("OnPrepare Out.");
    return;
  }

  // The progress state is made here, on the UI thread, before the timer
  // reads it and before any worker writes it: its creation takes no lock.
  GetUpdateProgress();
  SetTimer(m_hWnd, UpdateProgressTimerId, UpdateProgressTimerMs, NULL);
  ShowWindow(true, true);
  const std::wstring updateJsonPath = ProductUpdateJsonPath(kernel->GetInstallDir());

  if (kernel->NeedMain()) {
    MainPackageInfo info = kernel->GetMainPackageInfo();
    int result = RunProductStep(info, &MxUpdateKernel::UpdateMainPackage, UpdateObjectMain);
    if (result != UpdateSucceeded) {
      WriteLog("fail to update Ravlo main package.");
      ShowUpdateMessageBox(this, BoxTitle, L"Ravlo更新失败, 您可前往官网下载最新安装包", UpdateMessagePackageFailed);
      KillTimer(m_hWnd, UpdateProgressTimerId);
      ::PostMessageW(m_hWnd, WM_UPDATE_QUIT, 0, 0);
      return;
    }
    StampProductVersion(updateJsonPath, L"updateravlo", info.versionCode);

    // The delta is asked for again, by what update.json says now.
    kernel->LoadUpdateConfig();
    if (!kernel->QueryDeltaPackage()) {
      if (progressUpdate != nullptr) progressUpdate->SetValue(99);
      done = true;
      return;
    }
  }

  if (kernel->NeedDelta()) {
    MainPackageInfo info = kernel->GetDeltaPackageInfo();
    int result = RunProductStep(info, &MxUpdateKernel::UpdateDeltaPackage, UpdateObjectDelta);
    if (result == UpdateSucceeded) {
      StampProductVersion(updateJsonPath, L"updateravlodelta", info.versionCode);
    } else {
      WriteLog("fail to update ravloDelta");
      ShowUpdateMessageBox(this, BoxTitle, L"RavloDelta更新失败, 您可前往官网下载最新安装包",
                           UpdateMessagePackageFailed);
      KillTimer(m_hWnd, UpdateProgressTimerId);
      ::PostMessageW(m_hWnd, WM_UPDATE_QUIT, 0, 0);
    }
  }

  done = true;
  WriteLog("OnPrepare Out.");
}
