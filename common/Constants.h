// Names and texts shared by the installer and the updater. Each name has one
// value in both programs; code that needs one of these texts takes it from
// here and never spells the literal itself.
#pragma once

#include <string>

// Result texts, indexed by the result code (element 0 is success).
extern const std::wstring InstallResultText[10];    // InstallResultCode 0..9
extern const std::wstring UpdateResultText[4];      // UpdateResultCode 0..3

// The product's Uninstall entry (HKEY_LOCAL_MACHINE, 32-bit view).
// RegUninstallKey ends with a backslash: append RegProductKey directly.
extern const std::wstring RegUninstallKey;
extern const std::wstring RegProductKey;
extern const std::wstring RegValueDisplayIcon;
extern const std::wstring RegValueDisplayName;
extern const std::wstring RegValueDisplayVersion;
extern const std::wstring RegValueHelpLink;
extern const std::wstring RegValueInstallDate;
extern const std::wstring RegValueInstallLocation;
extern const std::wstring RegValuePublisher;
extern const std::wstring RegValueUninstallString;
extern const std::wstring RegValueOfficialUrl;
extern const std::wstring RegValueUrl;

// Product words and data of the Uninstall entry.
extern const std::wstring ProductDisplayName;
extern const std::wstring ProductWord;
extern const std::wstring PublisherName;
extern const std::wstring ServiceHost;
extern const std::wstring FileIcon;

// Install record tags and separators.
extern const std::wstring ActionExecute;
extern const std::wstring ActionLnk;
extern const std::wstring SeparatorSemicolon;
extern const std::wstring SeparatorBar;

// File, folder and archive names. Path fragments keep their separators:
// FileSkinZip and FileSkinBackZip use "\", DirCplusModule "/" (and ends with one).
extern const std::wstring FileInstallRecord;
extern const std::wstring FileProductExe;
extern const std::wstring FileUninsExe;
extern const std::wstring FileUpdateExe;
extern const std::wstring FileUpdateBat;
extern const std::wstring FileLaunchExe;
extern const std::wstring FileInstallJson;
extern const std::wstring FileUpdateJson;
extern const std::wstring FileChannelJson;
extern const std::wstring DirCplusModule;
extern const std::wstring FileSkinZip;
extern const std::wstring FileSkinBackZip;
extern const std::wstring DirUpdate;
extern const std::wstring ArchiveUpdateUpdate;
extern const std::wstring NameUpdateUpdate;
// The lists of names beside targets (work folder): the installer's moves
// and package, the updater's main and delta moves, its hand-over.
extern const std::wstring FileInstallLeftovers;
extern const std::wstring FileUpdateLeftovers;
extern const std::wstring FileHandOverLeftovers;
extern const std::wstring ArchiveUpdateProduct;
extern const std::wstring ArchiveUpdateProductDelta;
extern const std::wstring UrlPathConfigJson;

// The mutexes that keep one installer and one updater running at a time
// (the installer's name is also its main window's property).
extern const wchar_t InstallerMutexName[];
extern const wchar_t UpdaterMutexName[];
