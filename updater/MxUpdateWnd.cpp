#include "MxUpdateWnd.h"

#include "MxUpdateKernel.h"
#include "MxUpdateProgress.h"
#include "UpdateWindowMessages.h"

MxUpdateWnd::MxUpdateWnd()
    : buttonClose(nullptr),
      buttonCancel(nullptr),
      labelFeature(nullptr),
      progressUpdate(nullptr),
      textUpdateDetail(nullptr),
      done(false) {}

MxUpdateWnd::~MxUpdateWnd() {}

LPCWSTR MxUpdateWnd::GetWindowClassName() const { return L"MxUpdateWnd"; }

DuiLib::CDuiString MxUpdateWnd::GetSkinFolder() { return L""; }

DuiLib::CDuiString MxUpdateWnd::GetSkinFile() { return L"MxUpdateWnd.xml"; }

void MxUpdateWnd::InitWindow() {
  buttonClose = m_PaintManager.FindControl(L"ButtonClose");
  buttonCancel = m_PaintManager.FindControl(L"ButtonCancel");
  labelFeature = m_PaintManager.FindControl(L"LabelFeature");
  // Null when the layout's control of that name is not a progress bar: the
  // run goes on without a bar.
  DuiLib::CControlUI* bar = m_PaintManager.FindControl(L"ProgressUpdate");
  progressUpdate = bar != nullptr ? static_cast<DuiLib::CProgressUI*>(bar->GetInterface(L"Progress")) : nullptr;
  textUpdateDetail = m_PaintManager.FindControl(L"TextUpdateDetail");
}

void MxUpdateWnd::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.sType.CompareNoCase(L"windowinit") == 0)
    OnPrepare(msg);
  else if (msg.sType.CompareNoCase(L"click") == 0)
    HandleClick(msg);
  WindowImplBase::Notify(msg);
}

void MxUpdateWnd::HandleClick(DuiLib::TNotifyUI& msg) {
  if (msg.pSender != nullptr && (msg.pSender == buttonClose || msg.pSender == buttonCancel))
    ::PostMessageW(m_hWnd, WM_UPDATE_QUIT, 0, 0);
}

LRESULT MxUpdateWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (uMsg == WM_CLOSE) {
    // The window manager's close is the close button: the run ends as it
    // says, and the window is never destroyed under it.
    ::PostMessageW(m_hWnd, WM_UPDATE_QUIT, 0, 0);
    bHandled = TRUE;
    return 0;
  }
  switch (uMsg) {
    case WM_TIMER:
      OnUpdateTimer(wParam);
      break;
    case WM_UPDATE_QUIT:
      PostQuitMessage(0);
      break;
    case WM_UPDATE_ENABLE_CANCEL:
    case WM_UPDATE_DISABLE_CANCEL:
      if (buttonCancel != nullptr) buttonCancel->SetEnabled(uMsg == WM_UPDATE_ENABLE_CANCEL);
      break;
    default:
      break;
  }
  bHandled = FALSE;
  return WindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

LRESULT MxUpdateWnd::OnUpdateTimer(UINT_PTR timerId) {
  if (timerId != UpdateProgressTimerId) return 0;
  int percent = GetUpdateProgress()->GetPercent();
  if (percent >= 100) percent = 99;
  if (done) {
    if (progressUpdate != nullptr) progressUpdate->SetValue(100);
    // Only a tick of the running timer ends the run: a tick that was
    // already queued when the timer stopped starts nothing a second time.
    if (!KillTimer(m_hWnd, UpdateProgressTimerId)) return 0;
    GetUpdateKernel()->LaunchProgram(true);
    ::PostMessageW(m_hWnd, WM_UPDATE_QUIT, 0, 0);
  } else if (progressUpdate != nullptr) {
    progressUpdate->SetValue(percent);
  }
  return 0;
}
