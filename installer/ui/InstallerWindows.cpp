#include "InstallerWindows.h"

#include <cwchar>

#include "Constants.h"

const wchar_t* const SingleInstanceWord = InstallerMutexName;

bool RunModalChildWindow(DuiLib::CWindowWnd& window, HWND parent, LPCWSTR title) {
  if (window.Create(parent, title, InstallWindowStyle, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                    CW_USEDEFAULT, nullptr) == nullptr)
    return false;
  SetPropW(window.GetHWND(), SingleInstanceWord, reinterpret_cast<HANDLE>(1));
  window.CenterWindow();
  window.ShowModal();
  return true;
}

LRESULT CaptionHitTest(HWND hwnd, DuiLib::CPaintManagerUI& manager, LPARAM lParam,
                       const wchar_t* const* clientClasses, size_t count) {
  POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  ScreenToClient(hwnd, &pt);
  RECT client = {0, 0, 0, 0};
  GetClientRect(hwnd, &client);

  if (!IsZoomed(hwnd)) {
    const RECT& box = manager.GetSizeBox();
    if (pt.y < client.top + box.top) {
      if (pt.x < client.left + box.left)
        return HTTOPLEFT;
      if (pt.x > client.right - box.right)
        return HTTOPRIGHT;
      return HTTOP;
    }
    if (pt.y > client.bottom - box.bottom) {
      if (pt.x < client.left + box.left)
        return HTBOTTOMLEFT;
      if (pt.x > client.right - box.right)
        return HTBOTTOMRIGHT;
      return HTBOTTOM;
    }
    if (pt.x < client.left + box.left)
      return HTLEFT;
    if (pt.x > client.right - box.right)
      return HTRIGHT;
  }

  const RECT& caption = manager.GetCaptionRect();
  if (pt.x >= client.left + caption.left && pt.x < client.right - caption.right && pt.y >= caption.top &&
      pt.y < caption.bottom) {
    DuiLib::CControlUI* control = manager.FindControl(pt);
    if (control != nullptr) {
      const wchar_t* cls = control->GetClass();
      bool clientClass = false;
      for (size_t i = 0; i < count && !clientClass; ++i)
        clientClass = std::wcscmp(cls, clientClasses[i]) == 0;
      if (!clientClass)
        return HTCAPTION;
    }
  }
  return HTCLIENT;
}
