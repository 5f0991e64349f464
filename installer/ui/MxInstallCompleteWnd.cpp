#include "MxInstallCompleteWnd.h"

#include "InstallerMessages.h"
#include "MxInstallMainWnd.h"

using namespace DuiLib;

MxInstallCompleteWnd::MxInstallCompleteWnd(MxInstallMainWnd* owner) : mainWnd(owner) {}

MxInstallCompleteWnd::~MxInstallCompleteWnd() = default;

LPCWSTR MxInstallCompleteWnd::GetWindowClassName() const { return L"MxInstallCompleteWnd"; }

CDuiString MxInstallCompleteWnd::GetSkinFolder() { return L""; }

CDuiString MxInstallCompleteWnd::GetSkinFile() { return L"MxInstallCompleteWnd.xml"; }

void MxInstallCompleteWnd::InitWindow() {
  ButtonClose = m_PaintManager.FindControl(L"ButtonClose");
  ButtonQuickStart = m_PaintManager.FindControl(L"ButtonQuickStart");
}

void MxInstallCompleteWnd::Notify(TNotifyUI& msg) {
  // The window does not close itself: the main window's quit ends it.
  if (msg.sType != L"click" || msg.pSender == nullptr)
    return;
  if (msg.pSender == ButtonClose)
    ::PostMessageW(mainWnd->GetHWND(), WM_INSTALL_COMPLETE_CLOSED, 0, 0);
  else if (msg.pSender == ButtonQuickStart)
    ::PostMessageW(mainWnd->GetHWND(), WM_INSTALL_COMPLETE_CLOSED, 1, 0);
}

LRESULT MxInstallCompleteWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (uMsg == WM_CLOSE) {
    // The window manager's close is its close button: the main window ends
    // the installer.
    ::PostMessageW(mainWnd->GetHWND(), WM_INSTALL_COMPLETE_CLOSED, 0, 0);
    bHandled = TRUE;
    return 0;
  }
  bHandled = FALSE;
  return WindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}
