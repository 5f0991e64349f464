/*
 * Runs the modal progress window. When the framework sends "windowinit", the window runs the
 * engine's Install to completion on the UI thread and records and uploads an install result around
 * it. Meanwhile a 500 ms timer polls the shared progress state into the bar and the label. Failure
 * is posted to the main window right after Install; success is posted when a tick sees 100 %.
 * Either way CloseSelf sets the flag that lets the window's own WM_CLOSE through, and every other
 * close is swallowed.
 */
#include "MxInstallProgressWnd.h"

#include <cwchar>

#include "Constants.h"
#include "IInstallKernel.h"
#include "InstallerMessages.h"
#include "MxInstallMainWnd.h"
#include "MxThreadUIControl.h"
#include "StringConvert.h"
#include "SystemUtils.h"

using namespace DuiLib;

MxInstallProgressWnd::MxInstallProgressWnd(MxInstallMainWnd* owner) : mainWnd(owner) {}

MxInstallProgressWnd::~MxInstallProgressWnd() = default;

LPCWSTR MxInstallProgressWnd::GetWindowClassName() const { return L"MxInstallProgressWnd"; }

CDuiString MxInstallProgressWnd::GetSkinFolder() { return L""; }

CDuiString MxInstallProgressWnd::GetSkinFile() { return L"MxInstallProgressWnd.xml"; }

void MxInstallProgressWnd::InitWindow() {
  CControlUI* bar = m_PaintManager.FindControl(L"Progress");
  // GetInterface yields null when the control is not a progress bar, so every later use of
  // Progress checks it first.
  Progress = bar ? static_cast<CProgressUI*>(bar->GetInterface(L"Progress")) : nullptr;
  LabelInstallText = m_PaintManager.FindControl(L"LabelInstallText");
  // The timer starts before the install does, and its ticks are the only path by which success
  // reaches the main window.
  SetTimer(m_hWnd, InstallProgressTimerId, InstallProgressTimerMs, nullptr);
}

void MxInstallProgressWnd::Notify(TNotifyUI& msg) {
  if (msg.sType.CompareNoCase(L"windowinit") == 0)
    RunInstallOnInit(msg);
  WindowImplBase::Notify(msg);
}

void MxInstallProgressWnd::BeginInstallResult(InstallResult& record) {
  GetMacAddress(record.macAddress);
  record.stage = 0;
  record.startedAt = NowSeconds();
}

void MxInstallProgressWnd::FinishInstallResult(InstallResult& record, int code) {
  record.errorCode = code;
  // Install gives 0 to 9; anything else has no text rather than a read
  // past the table.
  record.errorMsg = (code >= 0 && code < 10) ? InstallResultText[code] : std::wstring();
  record.endedAt = NowSeconds();
  InstallConfig config = GetInstallKernel()->GetInstallConfig();
  StatisticsUploader uploader;
  uploader.UploadInstallResult(config.url, record);
}

void MxInstallProgressWnd::RunInstallOnInit(TNotifyUI&) {
  // One install per window, whatever else the framework sends.
  if (installStarted)
    return;
  installStarted = true;
  IInstallKernel* kernel = GetInstallKernel();
  // The UI control goes to the engine before Install, so the engine's waits can pump this thread's
  // messages, this window's timer among them.
  kernel->SetThreadUIControl(GetThreadUIControl());
  InstallResult record;
  BeginInstallResult(record);
  int code = kernel->Install();
  FinishInstallResult(record, code);
  // A zero code leaves the timer running, and the next tick at 100 % posts completion.
  if (code != 0) {
    KillTimer(m_hWnd, InstallProgressTimerId);
    ::PostMessageW(mainWnd->GetHWND(), WM_INSTALL_FAILED, static_cast<WPARAM>(code), 0);
    CloseSelf();
  }
  // Success is seen by the next timer tick (100 %).
}

void MxInstallProgressWnd::CloseSelf() {
  closing = true;
  Close(1);
}

LRESULT MxInstallProgressWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (uMsg == WM_TIMER)
    return OnProgressTimer(uMsg, wParam, lParam, bHandled);
  if (uMsg == WM_CLOSE && !closing) {
    // The window manager's close: the window has no close button, and the
    // install and its timer run on.
    bHandled = TRUE;
    return 0;
  }
  bHandled = FALSE;
  return WindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

LRESULT MxInstallProgressWnd::OnProgressTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  if (wParam != InstallProgressTimerId)
    return 0;
  IInstallProgress* progress = GetInstallProgressForwarder();
  int percent = progress->GetPercent();
  // A percent above 100 is shown as 100. The timer is killed before posting, so completion is
  // posted once.
  if (percent >= 100) {
    if (Progress)
      Progress->SetValue(100);
    KillTimer(m_hWnd, InstallProgressTimerId);
    ::PostMessageW(mainWnd->GetHWND(), WM_INSTALL_SHOW_COMPLETE, 0, 0);
    CloseSelf();
    return 0;
  }
  if (Progress)
    Progress->SetValue(percent);
  if (LabelInstallText) {
    // Once the download has finished, the engine's status text replaces the megabyte line.
    if (progress->IsDownloadFinished()) {
      LabelInstallText->SetText(progress->GetStatusText().c_str());
    } else {
      // std::swprintf takes its limit in wchar_t elements, hence the division; both values are
      // shown with one decimal.
      wchar_t line[1024];  // room for any two doubles
      std::swprintf(line, sizeof line / sizeof line[0], L"下载必要组件(%.1fMB/%.1fMB), 请稍等...",
                    progress->GetDoneMB(), progress->GetTotalMB());
      LabelInstallText->SetText(line);
    }
  }
  return 0;
}
