// CWindowWnd: a window of the Win32 layer driven by a C++ object.
#pragma once

#include "ui_string.h"

#include <windows.h>

namespace DuiLib {

#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#endif

class CWindowWnd {
 public:
  CWindowWnd();
  // Destroys the window when it still exists (without calling back into
  // the object).
  virtual ~CWindowWnd();
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  HWND GetHWND() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  bool RegisterWindowClass();
  // Registers the class (once) and creates the window; HandleMessage sees
  // its WM_CREATE before this returns. Null on failure.
  HWND Create(HWND hwndParent, LPCWSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x = CW_USEDEFAULT,
              int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT, HMENU hMenu = nullptr);
  HWND Create(HWND hwndParent, LPCWSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc,
              HMENU hMenu = nullptr);

  void ShowWindow(bool bShow = true, bool bTakeFocus = true);
  // Shows the window and runs a nested message loop until the window is
  // gone (the code given to Close is returned) or WM_QUIT arrives (posted
  // again for the loop outside). The owner (GetWindow GW_OWNER) is disabled
  // meanwhile and enabled again when the default WM_CLOSE is about to
  // destroy the window (at the latest at WM_DESTROY, or when the loop
  // ends), so the activation returns to it.
  UINT ShowModal();
  // Posts WM_CLOSE with the code; the window closes when it is handled.
  void Close(UINT nRet = IDOK);
  // Centres over the owner (GetWindow GW_OWNER) when it is visible and not
  // minimised, else on the screen's work area.
  void CenterWindow();
  // Sets the window icon. There are no icon resources here: a PNG image
  // beside the program with the program's name ("install.png" beside
  // "install.exe") stands in for every icon of the program. Without it,
  // or headless, nothing changes.
  void SetIcon(UINT nRes);
  // Makes the client area cx x cy (-1 keeps that side).
  void ResizeClient(int cx = -1, int cy = -1);

  LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);

 protected:
  virtual LPCWSTR GetWindowClassName() const = 0;
  virtual UINT GetClassStyle() const { return 0; }
  virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  // After the window's last message (WM_NCDESTROY); the object lives on.
  virtual void OnFinalMessage(HWND hWnd);
  // Cuts the link between the window and this object, then destroys the
  // window (no message reaches the object afterwards).
  void DetachAndDestroy();

  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

  HWND m_hWnd = nullptr;

 private:
  // Enables the owner ShowModal disabled (once).
  void EnableModalOwner();
  HWND modal_owner_ = nullptr;
};

}  // namespace DuiLib
