// The install engine as the installer's windows see it.
#pragma once

#include <cstdint>
#include <string>

#include "IInstallProgress.h"
#include "IThreadUIControl.h"
#include "InstallConfig.h"

// Answers of CheckEnvironment.
enum EnvironmentCheckResult {
  EnvironmentReady = 0,
  EnvironmentNoNetwork = 1,
  EnvironmentNoDiskSpace = 2,
  EnvironmentProgramRunning = 3,
  EnvironmentBadInstallPath = 4,
};

// Results of Install; they index InstallResultText.
enum InstallResultCode {
  InstallSuccess = 0,
  InstallDownloadFailed = 1,
  InstallUnzipFailed = 2,
  InstallRunProgramFailed = 3,
  InstallWriteRegistryFailed = 4,
  InstallShortcutFailed = 5,
  InstallCopyFileFailed = 6,
  InstallDeleteTempFailed = 7,
  InstallObjectMissing = 8,
  InstallUpgradeFailed = 9,
};

class IInstallKernel {
 public:
  virtual bool Init() = 0;
  virtual int CheckEnvironment() = 0;
  virtual int Install() = 0;
  virtual void SetInstallPath(const std::wstring& path) = 0;
  virtual std::wstring GetInstallPath() = 0;
  virtual std::wstring GetWorkDirectory() = 0;
  virtual void SetThreadUIControl(IThreadUIControl* control) = 0;
  virtual bool ReadInstallLocation(const std::wstring& keyName, std::wstring& location) = 0;
  virtual InstallConfig GetInstallConfig() = 0;
  virtual int64_t GetPackageSize() = 0;
};

// The process-wide engine, made on first use; never deleted by callers.
IInstallKernel* GetInstallKernel();

// The process-wide progress state, for the progress window.
IInstallProgress* GetInstallProgressForwarder();
