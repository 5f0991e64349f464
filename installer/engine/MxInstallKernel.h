// The install engine: configuration, environment checks, the install steps
// and the removal of an earlier installation. Used on the UI thread only.
#pragma once

#include <list>
#include <string>

#include "IInstallKernel.h"
#include "IniDataFile.h"
#include "InstallConfig.h"
#include "JsonConfig.h"
#include "PackageQuery.h"

class MxInstallKernel final : public IInstallKernel {
 public:
  MxInstallKernel();

  bool Init() override;
  int CheckEnvironment() override;
  int Install() override;
  void SetInstallPath(const std::wstring& path) override;
  std::wstring GetInstallPath() override;
  std::wstring GetWorkDirectory() override;
  void SetThreadUIControl(IThreadUIControl* control) override;
  bool ReadInstallLocation(const std::wstring& keyName, std::wstring& location) override;
  InstallConfig GetInstallConfig() override;
  int64_t GetPackageSize() override;

 private:
  bool LoadInstallConfig();
  bool OpenInstallRecord();

  // Environment checks.
  bool IsInstallPathValid();
  bool HasEnoughDiskSpace();
  bool IsMainProgramRunning();

  // The install steps, in their order.
  bool DownloadPackage();
  bool UnzipPackage();
  bool RunExternalPrograms();
  bool WriteUninstallEntry();
  bool CreateShortcuts();
  bool CopyUpdaterFiles();
  bool DeleteTempFiles();

  InstallConfig config;
  UpdateConfig updateConfig;
  MainPackageInfo mainPackage;
  IniDataFile installRecord;
  std::wstring installDir;
  std::wstring packagePath;
  std::wstring recordPath;
  std::wstring workDir;
};

// The files copied from the installer's directory into <install dir>update\.
void GetUpdaterFileList(std::list<std::wstring>& files);
// Every file CopyUpdaterFiles writes, relative to the install directory:
// update\skin\skin.zip and update\ + each name of GetUpdaterFileList.
void GetUpdaterFilePaths(std::list<std::wstring>& paths);

// Replace every "%DESKTOP%" / "%STARTUPMENU%" of path by folder, in place.
void ReplaceDesktopPlaceholder(std::wstring& path, const std::wstring& folder);
void ReplaceStartMenuPlaceholder(std::wstring& path, const std::wstring& folder);
