#include "Constants.h"

const std::wstring InstallResultText[10] = {
    L"安装成功",          // 0 success
    L"下载失败",          // 1 download failed
    L"解压失败",          // 2 extraction failed
    L"执行外部程序失败",  // 3 running an external program failed
    L"写注册表信息失败",  // 4 writing the registry entry failed
    L"生成快捷方式失败",  // 5 creating a shortcut failed
    L"拷贝文件失败",      // 6 copying files failed
    L"删除临时文件失败",  // 7 deleting temporary files failed
    L"对象不存在",        // 8 object does not exist
    L"升级失败",          // 9 upgrade failed
};

const std::wstring UpdateResultText[4] = {
    L"更新成功",          // 0 success
    L"更新下载失败",      // 1 download failed
    L"更新文件损坏",      // 2 package damaged
    L"更新文件解压失败",  // 3 unpacking failed
};

const std::wstring RegUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::wstring RegProductKey = L"{A7C3E915-2B6D-4F80-9D14-6E5B0C8F2A37}";
const std::wstring RegValueDisplayIcon = L"DisplayIcon";
const std::wstring RegValueDisplayName = L"DisplayName";
const std::wstring RegValueDisplayVersion = L"DisplayVersion";
const std::wstring RegValueHelpLink = L"HelpLink";
const std::wstring RegValueInstallDate = L"InstallDate";
const std::wstring RegValueInstallLocation = L"InstallLocation";
const std::wstring RegValuePublisher = L"Publisher";
const std::wstring RegValueUninstallString = L"UninstallString";
const std::wstring RegValueOfficialUrl = L"OfficialUrl";
const std::wstring RegValueUrl = L"Url";

const std::wstring ProductDisplayName = L"Vantorix";
const std::wstring ProductWord = L"ravlo";
const std::wstring PublisherName = L"Kestrova";
const std::wstring ServiceHost = L"www.vantorix.com";
const std::wstring FileIcon = L"icon.ico";

const std::wstring ActionExecute = L"EXECUTE";
const std::wstring ActionLnk = L"LNK";
const std::wstring SeparatorSemicolon = L";";
const std::wstring SeparatorBar = L"|";

const std::wstring FileInstallRecord = L"RavloInstall.dat";
const std::wstring FileProductExe = L"ravlo.exe";
const std::wstring FileUninsExe = L"unins.exe";
const std::wstring FileUpdateExe = L"update.exe";
const std::wstring FileUpdateBat = L"update.bat";
const std::wstring FileLaunchExe = L"launch.exe";
const std::wstring FileInstallJson = L"install.json";
const std::wstring FileUpdateJson = L"update.json";
const std::wstring FileChannelJson = L"channel.json";
const std::wstring DirCplusModule = L"resources/cplus-module/";
const std::wstring FileSkinZip = L"skin\\skin.zip";
const std::wstring FileSkinBackZip = L"skin\\skin_back.zip";
const std::wstring DirUpdate = L"update";
const std::wstring ArchiveUpdateUpdate = L"update_update.7z";
const std::wstring NameUpdateUpdate = L"update_update";
const std::wstring FileInstallLeftovers = L"install.leftovers";
const std::wstring FileUpdateLeftovers = L"update.leftovers";
const std::wstring FileHandOverLeftovers = L"update_update.leftovers";
const std::wstring ArchiveUpdateProduct = L"update_ravlo.7z";
const std::wstring ArchiveUpdateProductDelta = L"update_ravlodelta.7z";
const std::wstring UrlPathConfigJson = L"/vantorixravlo/config.json";

const wchar_t InstallerMutexName[] = L"VantorixTool";
const wchar_t UpdaterMutexName[] = L"VantorixUpdateSingleInstance";
