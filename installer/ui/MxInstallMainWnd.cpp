#include "MxInstallMainWnd.h"

#include <cwchar>
#include <string>

#include <shellapi.h>
#include <shlobj.h>

#include "Constants.h"
#include "FileHelpers.h"
#include "HttpClient.h"
#include "IInstallKernel.h"
#include "InstallerWindows.h"
#include "Log.h"
#include "MxInstallCompleteWnd.h"
#include "MxInstallMessageWnd.h"
#include "MxInstallProgressWnd.h"
#include "MxInstallProtocalWnd.h"
#include "StringConvert.h"
#include "SystemUtils.h"

using namespace DuiLib;

namespace {

const wchar_t* const ImageCustomStyle = L"customStyle.png";
const wchar_t* const ImageDefaultStyle = L"defaultStyle.png";
const wchar_t* const ImageDirectoryNoSplit = L"directory_noSplit.png";
const double NeededSpaceMB = 180.36;

const wchar_t* const TextNoNetwork = L"网络异常，请您检查网络后再重试";

}  // namespace

MxInstallMainWnd::MxInstallMainWnd() = default;

MxInstallMainWnd::~MxInstallMainWnd() = default;

LPCWSTR MxInstallMainWnd::GetWindowClassName() const { return L"MxInstallMainWnd"; }

CDuiString MxInstallMainWnd::GetSkinFolder() { return L""; }

CDuiString MxInstallMainWnd::GetSkinFile() { return L"MxInstallMainWnd.xml"; }

void NameInstallLog() {
  SetLogFile(WideToAnsi(GetInstallKernel()->GetWorkDirectory()) + "Install" + WideToAnsi(UtcTimestamp()) + ".log");
}

void MxInstallMainWnd::InitWindow() {
  initialising = true;
  InitPage();
  initialising = false;
}

void MxInstallMainWnd::InitPage() {
  IInstallKernel* kernel = GetInstallKernel();
  NameInstallLog();

  // The notices below come before initialised is set: they have no owner,
  // and the quit is handled once the program's message loop runs.
  if (!IsNetworkConnected()) {
    ShowMessageBox(this, L"提示", TextNoNetwork, 1);
    ::PostMessageW(m_hWnd, WM_INSTALL_QUIT, 0, 0);
    return;
  }
  if (!kernel->Init()) {
    ShowMessageBox(this, L"提示", L"程序初始化失败", 1);
    ::PostMessageW(m_hWnd, WM_INSTALL_QUIT, 0, 0);
    return;
  }

  VerticalLayoutOverall = m_PaintManager.FindControl(L"VerticalLayoutOverall");
  VerticalLayoutDefault = m_PaintManager.FindControl(L"VerticalLayoutDefault");
  VerticalLayoutCustom = m_PaintManager.FindControl(L"VerticalLayoutCustom");
  HorizontalLayoutDirectory = m_PaintManager.FindControl(L"HorizontalLayoutDirectory");
  ButtonClose = m_PaintManager.FindControl(L"ButtonClose");
  ButtonInstall = m_PaintManager.FindControl(L"ButtonInstall");
  ButtonCustom = m_PaintManager.FindControl(L"ButtonCustom");
  ButtonChangeStyle = m_PaintManager.FindControl(L"ButtonChangeStyle");
  ButtonBrowser = m_PaintManager.FindControl(L"ButtonBrowser");
  ButtonAgreeProtocal = m_PaintManager.FindControl(L"ButtonAgreeProtocal");
  ButtonProtocal = m_PaintManager.FindControl(L"ButtonProtocal");
  LabelNeededSpace = m_PaintManager.FindControl(L"LabelNeededSpace");
  LabelAvailSpace = m_PaintManager.FindControl(L"LabelAvailSpace");
  EditDirectory = m_PaintManager.FindControl(L"EditDirectory");
  CControlUI* checkBox = m_PaintManager.FindControl(L"CheckBoxAgreeProtocal");
  CheckBoxAgreeProtocal = checkBox ? static_cast<CCheckBoxUI*>(checkBox->GetInterface(L"CheckBox")) : nullptr;
  if (CheckBoxAgreeProtocal)
    CheckBoxAgreeProtocal->OnNotify += MakeDelegate(this, &MxInstallMainWnd::OnAgreeCheckChanged);

  InitInstallDirectory();
  UpdateSpaceLabels();
  ToggleCustomLayout();
  initialised = 1;
}

void MxInstallMainWnd::Notify(TNotifyUI& msg) {
  if (msg.sType.CompareNoCase(L"windowinit") == 0) {
    // nothing to do
  } else if (msg.sType.CompareNoCase(L"click") == 0) {
    HandleClick(msg);
  }
  WindowImplBase::Notify(msg);
}

void MxInstallMainWnd::HandleClick(TNotifyUI& msg) {
  if (msg.sType != L"click" || msg.pSender == nullptr)
    return;
  // A click that reaches the page after it was hidden (the second click of
  // a double click on the install button) is not the user's.
  if (!IsWindowVisible(m_hWnd))
    return;
  CControlUI* sender = msg.pSender;
  // A control the layout lacks is null and never matches a sender.
  if (sender == ButtonClose) {
    OnCloseRequest();
  } else if (sender == ButtonInstall) {
    StartInstall();
  } else if (sender == ButtonCustom || sender == ButtonChangeStyle) {
    ToggleCustomLayout();
  } else if (sender == ButtonBrowser) {
    BrowseInstallDirectory();
  } else if (sender == ButtonAgreeProtocal) {
    if (CheckBoxAgreeProtocal)
      CheckBoxAgreeProtocal->SetCheck(!CheckBoxAgreeProtocal->GetCheck(), true);
  } else if (sender == ButtonProtocal) {
    MxInstallProtocalWnd agreement;
    RunModalChildWindow(agreement, m_hWnd, L"Vantorix协议");
  }
}

void MxInstallMainWnd::OnCloseRequest() {
  // As a click on ButtonClose: only on the page the user sees and can use.
  if (IsWindowVisible(m_hWnd) && IsWindowEnabled(m_hWnd))
    ShowMessageBox(this, L"提示", L"您确定要退出安装吗?", 2);
}

bool MxInstallMainWnd::OnAgreeCheckChanged(void* param) {
  TNotifyUI* msg = static_cast<TNotifyUI*>(param);
  if (msg != nullptr && msg->sType == L"selectchanged" && msg->pSender != nullptr && ButtonInstall != nullptr) {
    CCheckBoxUI* checkBox = static_cast<CCheckBoxUI*>(msg->pSender->GetInterface(L"CheckBox"));
    if (checkBox)
      ButtonInstall->SetEnabled(checkBox->GetCheck());
  }
  return true;
}

void MxInstallMainWnd::StartInstall() {
  switch (GetInstallKernel()->CheckEnvironment()) {
    case 0:
      ::PostMessageW(m_hWnd, WM_INSTALL_START, 0, 0);
      break;
    case 1:
      ShowMessageBox(this, L"提示", TextNoNetwork, 1);
      break;
    case 2:
      ShowMessageBox(this, L"提示", L"磁盘空间不足，请清理空间后再试", 1);
      break;
    case 3:
      ShowMessageBox(this, L"提示", L"检测到Vantorix正在运行，您确定要关闭加速器覆盖安装吗?", 3);
      break;
    case 4:
      ShowMessageBox(this, L"提示", L"安装路径不合法，请重新选择", 1);
      break;
    default:
      break;
  }
}

void MxInstallMainWnd::InitInstallDirectory() {
  IInstallKernel* kernel = GetInstallKernel();
  std::wstring location;
  if (kernel->ReadInstallLocation(RegProductKey, location)) {
    // The field shows the earlier location; the engine keeps its own
    // default directory.
    if (EditDirectory)
      EditDirectory->SetText(location.c_str());
    if (ButtonBrowser) {
      ButtonBrowser->SetEnabled(false);
      ButtonBrowser->SetVisible(false);
    }
    if (HorizontalLayoutDirectory)
      HorizontalLayoutDirectory->SetBkImage(ImageDirectoryNoSplit);
  } else {
    if (EditDirectory)
      EditDirectory->SetText(kernel->GetInstallPath().c_str());
    if (ButtonBrowser)
      ButtonBrowser->SetEnabled(true);
  }
}

void MxInstallMainWnd::UpdateSpaceLabels() {
  wchar_t text[512];
  if (LabelNeededSpace) {
    std::swprintf(text, sizeof text / sizeof text[0], L"空间：%.2fMB", NeededSpaceMB);
    LabelNeededSpace->SetText(text);
  }
  std::wstring directory = EditDirectory ? std::wstring(EditDirectory->GetText().GetData()) : std::wstring();
  unsigned long long freeBytes = GetDiskFreeBytes(directory);
  float gigabytes = static_cast<float>(freeBytes) / 1073741824;
  if (LabelAvailSpace) {
    std::swprintf(text, sizeof text / sizeof text[0], L"可用空间：%.2fGB", static_cast<double>(gigabytes));
    LabelAvailSpace->SetText(text);
  }
}

void MxInstallMainWnd::ToggleCustomLayout() {
  const bool expand = layoutToggle != 0;
  ResizeClient(740, expand ? 550 : 460);
  if (VerticalLayoutOverall)
    VerticalLayoutOverall->SetFixedHeight(expand ? 550 : 460);
  if (VerticalLayoutCustom)
    VerticalLayoutCustom->SetFixedHeight(expand ? 90 : 0);
  if (VerticalLayoutDefault)
    VerticalLayoutDefault->SetFixedHeight(expand ? 460 : 550);
  if (VerticalLayoutCustom)
    VerticalLayoutCustom->SetVisible(expand);
  if (ButtonChangeStyle)
    ButtonChangeStyle->SetBkImage(expand ? ImageCustomStyle : ImageDefaultStyle);
  layoutToggle = expand ? 0 : 1;
}

void MxInstallMainWnd::BrowseInstallDirectory() {
  wchar_t displayName[MAX_PATH] = {0};
  BROWSEINFOW info = {};
  info.hwndOwner = m_hWnd;
  info.pidlRoot = nullptr;
  info.pszDisplayName = displayName;
  info.lpszTitle = L"";
  info.ulFlags = BIF_NEWDIALOGSTYLE;
  info.lpfn = nullptr;
  info.lParam = 0;
  info.iImage = 0;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (chosen == nullptr)
    return;
  wchar_t folder[MAX_PATH] = {0};
  BOOL gotPath = SHGetPathFromIDListW(chosen, folder);
  CoTaskMemFree(chosen);
  if (!gotPath)
    return;
  std::wstring path = AddBackslash(AddBackslash(folder) + ProductWord);
  if (EditDirectory)
    EditDirectory->SetText(path.c_str());
  GetInstallKernel()->SetInstallPath(path);
}

LRESULT MxInstallMainWnd::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) {
  static const wchar_t* const clientClasses[] = {L"Button", L"CheckBox", L"Edit", L"Label"};
  return CaptionHitTest(m_hWnd, m_PaintManager, lParam, clientClasses, 4);
}

LRESULT MxInstallMainWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (uMsg == WM_CLOSE) {
    // The window manager's close (its X, Alt+F4) asks as the close button
    // does; the page is never destroyed under the running installer. While
    // the page is being made, a close can only come during a start-up
    // notice: it closes the notice as the notice's own close does, and the
    // quit that follows the notice ends the installer. After a failed
    // start-up the quit is already on its way.
    if (initialising) {
      if (openMessageBox != nullptr)
        ::PostMessageW(openMessageBox, WM_CLOSE, 1, 0);
    } else if (initialised != 0) {
      OnCloseRequest();
    }
    bHandled = TRUE;
    return 0;
  }
  // The handlers leave the message unhandled: the default handling follows.
  switch (uMsg) {
    case WM_INSTALL_SHOW_COMPLETE:
      OnShowCompleteWnd(uMsg, wParam, lParam, bHandled);
      break;
    case WM_INSTALL_COMPLETE_CLOSED:
      OnCompleteWndClosed(uMsg, wParam, lParam, bHandled);
      break;
    case WM_INSTALL_QUIT:
      OnQuitInstaller(uMsg, wParam, lParam, bHandled);
      break;
    case WM_INSTALL_ACTIVATE:
      OnActivateRequest(uMsg, wParam, lParam, bHandled);
      break;
    case WM_INSTALL_START:
      OnShowProgressWnd(uMsg, wParam, lParam, bHandled);
      break;
    case WM_INSTALL_FAILED:
      OnInstallFailed(uMsg, wParam, lParam, bHandled);
      break;
    default:
      break;
  }
  bHandled = FALSE;
  return WindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

LRESULT MxInstallMainWnd::OnShowCompleteWnd(UINT, WPARAM, LPARAM, BOOL&) {
  MxInstallCompleteWnd complete(this);
  if (!RunModalChildWindow(complete, nullptr, L"Vantorix完成")) {
    // As its close button: nothing is started, the installer ends.
    WriteLog("failed to create complete window.");
    ::PostMessageW(m_hWnd, WM_INSTALL_COMPLETE_CLOSED, 0, 0);
  }
  return 0;
}

LRESULT MxInstallMainWnd::OnCompleteWndClosed(UINT, WPARAM wParam, LPARAM, BOOL&) {
  if (wParam != 0) {
    IInstallKernel* kernel = GetInstallKernel();
    InstallConfig config = kernel->GetInstallConfig();
    std::wstring dir = AddBackslash(kernel->GetInstallPath());
    std::wstring file = dir + config.mainApp;
    for (wchar_t& c : file) {
      if (c == L'/')
        c = L'\\';
    }
    ShellExecuteW(nullptr, L"open", file.c_str(), L"", dir.c_str(), SW_SHOW);
  }
  ::PostMessageW(m_hWnd, WM_INSTALL_QUIT, 0, 0);
  return 0;
}

LRESULT MxInstallMainWnd::OnQuitInstaller(UINT, WPARAM, LPARAM, BOOL&) {
  DeleteFileW((GetModuleDir() + FileSkinBackZip).c_str());
  PostQuitMessage(0);
  return 0;
}

LRESULT MxInstallMainWnd::OnActivateRequest(UINT, WPARAM, LPARAM, BOOL&) {
  if (initialised == 0)
    return 0;
  ShowWindow(true, true);
  SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return 0;
}

LRESULT MxInstallMainWnd::OnShowProgressWnd(UINT, WPARAM, LPARAM, BOOL&) {
  // One install per installer: a second start (a double click on the install
  // button) while one runs, or after it, is dropped.
  if (installStarted)
    return 0;
  installStarted = true;
  ShowWindow(false, true);
  MxInstallProgressWnd progress(this);
  if (!RunModalChildWindow(progress, nullptr, L"Vantorix进度")) {
    // The page is hidden and no install runs: nothing would end the
    // installer.
    WriteLog("failed to create progress window, installer exits.");
    ::PostMessageW(m_hWnd, WM_INSTALL_QUIT, 0, 0);
  }
  return 0;
}

LRESULT MxInstallMainWnd::OnInstallFailed(UINT, WPARAM wParam, LPARAM, BOOL&) {
  const wchar_t* text = nullptr;
  if (wParam == 1)
    text = L"下载失败";
  else if (wParam == 2)
    text = L"解压失败";
  else if (wParam >= 3 && wParam <= 9)
    text = L"安装失败";
  if (text == nullptr)
    return 0;
  ShowMessageBox(this, L"提示", text, 1);
  ::PostMessageW(m_hWnd, WM_INSTALL_QUIT, 0, 0);
  return 0;
}
