// The three package steps of MxUpdateKernel: download, MD5 check, unpacking
// and removal of the package file, each returning an UpdateResultCode.
// Packages are unpacked into a folder of the work directory and only then
// moved into place (UpdateStaging.h).

#include "MxUpdateKernel.h"

#include <cstring>
#include <stdexcept>

#include "Constants.h"
#include "FileHelpers.h"
#include "Log.h"
#include "Md5.h"
#include "MxUpdateThreadWorker.h"
#include "SevenZipException.h"
#include "SevenZipExtractor.h"
#include "SevenZipLoader.h"
#include "StringConvert.h"
#include "SystemUtils.h"
#include "UpdateDownload.h"
#include "UpdateStaging.h"
#include "UpdateWindowMessages.h"
#include "UpdaterHandOverNote.h"
#include "UpdaterSelfReplace.h"

// What sets the main and the delta step apart.
struct MxUpdateKernel::ProductPackage {
  const MainPackageInfo* info;
  const std::wstring* archive;  // file name in the work directory
  double downloadBase, downloadShare;
  double unzipBase, unzipShare;
  const char* downloadFailed;
  const char* downloadDone;
  const char* damaged;
  const char* unzipFailed;
  const char* unzipDone;
};

namespace {

// True when the file's MD5 (32 lower-case hex digits; empty when it cannot
// be read) is exactly the announced one.
bool PackageMd5Matches(const std::string& file, const std::wstring& announced) {
  char digest[Md5HexSize];
  memset(digest, 0, sizeof digest);
  Md5FileHex(file.c_str(), digest);
  return std::string(digest) == WideToUtf8(announced);
}

void DeletePackageFile(const std::string& file) { DeleteFileW(AnsiToWide(file).c_str()); }

}  // namespace

int MxUpdateKernel::UpdateMainPackage() {
  ProductPackage package = {&mainInfo, &ArchiveUpdateProduct, 0.0, 0.5, 0.5, 0.4,
                            "fail to download update_ravlo.7z.", "download update_ravlo.7z success.",
                            "update_ravlo.7z is damaged.", "fail to unzip update_ravlo.7z.",
                            "unzip update_ravlo.7z success."};
  return UpdateProductPackage(package);
}

int MxUpdateKernel::UpdateDeltaPackage() {
  // After a main update in the same run the delta fills the bar's last tenth.
  ProductPackage package = {&deltaInfo, &ArchiveUpdateProductDelta, 0.0, 0.5, 0.5, 0.49,
                            "fail to download update_ravlodelta.7z.", "download update_ravlodelta.7z success.",
                            "update_ravlodelta.7z is damaged.", "fail to unzip update_ravlodelta.7z.",
                            "unzip update_ravlodelta.7z success."};
  if (needMain) {
    package.downloadBase = 0.9;
    package.downloadShare = 0.05;
    package.unzipBase = 0.95;
    package.unzipShare = 0.04;
  }
  return UpdateProductPackage(package);
}

int MxUpdateKernel::UpdateProductPackage(const ProductPackage& package) {
  PostMessageW(owner, WM_UPDATE_ENABLE_CANCEL, 0, 0);
  std::string url = WideToUtf8(package.info->downloadUrl);
  std::string file = WideToAnsi(workDir + *package.archive);

  // A stop (close or cancel clicked meanwhile) fails the phase whatever the
  // worker reported: its package is incomplete or not to be used.
  DownloadTask download;
  download.source = url;
  download.target = file;
  download.showProgress = true;
  download.base = package.downloadBase;
  download.share = package.downloadShare;
  download.maxBytes = package.info->size;  // the announced size bounds the file; 0: none announced
  SetDownloadPhase(download.base, download.share);
  bool stopped = false;
  int32_t code;
  {
    MxUpdateDownloadWorker worker(download);
    code = RunUpdateWorker(worker, &stopped);
  }
  if (code != 0 || stopped) {
    WriteLog("%s", package.downloadFailed);
    DeletePackageFile(file);
    return UpdateDownloadFailed;
  }
  WriteLog("%s", package.downloadDone);
  PostMessageW(owner, WM_UPDATE_DISABLE_CANCEL, 0, 0);

  if (!PackageMd5Matches(file, package.info->md5)) {
    WriteLog("%s", package.damaged);
    DeletePackageFile(file);
    return UpdatePackageDamaged;
  }

  // Unpacked beside the package first; the install folder gets the files
  // only once all of them are there, its update.json last.
  const std::wstring staging = ProductStagingDir(workDir, *package.archive);
  RemovePathItem(staging);
  CreateDirectories(staging);
  DownloadTask unzip;
  unzip.source = file;
  unzip.target = WideToAnsi(staging);
  unzip.showProgress = true;
  unzip.base = package.unzipBase;
  unzip.share = package.unzipShare;
  {
    MxUpdateUnzipWorker worker(unzip);
    code = RunUpdateWorker(worker, &stopped);
  }
  if (code != 0 || stopped || !MoveStagedFiles(staging, RemoveLastPathComponent(GetModuleDir()), workDir)) {
    WriteLog("%s", package.unzipFailed);
    DeletePackageFile(file);
    DeleteDirectoryTree(staging);
    return UpdateUnzipFailed;
  }
  WriteLog("%s", package.unzipDone);
  DeletePackageFile(file);
  DeleteDirectoryTree(staging);
  return UpdateSucceeded;
}

int MxUpdateKernel::UpdateUpdaterPackage() {
  if (!needUpdater) return UpdateSucceeded;
  std::string url = WideToUtf8(updaterInfo.downloadUrl);
  std::string file = WideToAnsi(workDir + ArchiveUpdateUpdate);
  PostMessageW(owner, WM_UPDATE_ENABLE_CANCEL, 0, 0);
  // On the UI thread, with the window hidden: no message is pumped.
  if (!DownloadToFile(url, file, NULL, updaterInfo.size)) {
    WriteLog("fail to download update_update.7z.");
    DeletePackageFile(file);
    return UpdateDownloadFailed;
  }
  WriteLog("download update_update.7z success.");
  PostMessageW(owner, WM_UPDATE_DISABLE_CANCEL, 0, 0);
  if (!PackageMd5Matches(file, updaterInfo.md5)) {
    WriteLog("the update_update.7z is damaged.");
    DeletePackageFile(file);
    return UpdatePackageDamaged;
  }
  // update_update appears only whole: the package unpacks beside it and the
  // folder is renamed once every file is there.
  const std::wstring dir = ExtendedLengthPath(workDir + NameUpdateUpdate);
  const std::wstring staging = UpdaterStagingDir(workDir);
  RemovePathItem(staging);
  CreateDirectories(staging);
  bool unpacked = false;
  try {
    SevenZip::SevenZipLoader loader;
    loader.LoadDll(L"7z.dll");
    SevenZip::SevenZipExtractor extractor(loader, AnsiToWide(file), SevenZip::FormatSevenZip);
    extractor.ExtractArchive(staging, NULL);
    // The folder says which version it holds, so that a later run hands
    // over only the version recorded as the updater's.
    if (!WriteUpdaterVersionNote(staging, std::to_wstring(updaterInfo.versionCode))) throw std::runtime_error("note");
    RemovePathItem(dir);
    if (!MoveFileExW(staging.c_str(), dir.c_str(), MOVEFILE_WRITE_THROUGH)) throw std::runtime_error("rename");
    unpacked = true;
  } catch (const SevenZip::SevenZipException& error) {
    // The extractor's own words name the item it failed on.
    WriteLog("%s", WideToAnsi(error.Message()).c_str());
  } catch (...) {
  }
  if (!unpacked) {
    WriteLog("fail to unzip update_update.7z.");
    DeletePackageFile(file);
    DeleteDirectoryTree(staging);
    return UpdateUnzipFailed;
  }
  WriteLog("unzip update_update.7z success.");
  DeletePackageFile(file);
  return UpdateSucceeded;
}
