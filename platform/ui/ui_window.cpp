/*
 * Binds Win32 windows to CWindowWnd objects. Create passes the object as the creation parameter,
 * and WindowProc stores it in the window's user data at WM_NCCREATE. WindowProc then routes every
 * later message to the virtual HandleMessage, and cuts the link at WM_NCDESTROY before
 * OnFinalMessage. ShowModal runs its own loop with the owner disabled, and the owner is enabled
 * again once, at WM_CLOSE, WM_DESTROY or the loop's end, whichever comes first.
 */
#include "ui_window.h"

#include "ui_trace.h"
#include "host_text.h"
#include "ui_backend.h"
#include "ui_manager.h"

#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <string>

namespace DuiLib {

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() { DetachAndDestroy(); }

void CWindowWnd::DetachAndDestroy() {
  HWND hwnd = m_hWnd;
  // The object is unlinked before destruction, so no destruction message reaches HandleMessage or
  // OnFinalMessage. From the destructor this matters, because the derived part of the object is
  // already gone.
  if (hwnd == nullptr) return;
  m_hWnd = nullptr;
  if (::IsWindow(hwnd)) {
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    ::DestroyWindow(hwnd);
  }
}

bool CWindowWnd::RegisterWindowClass() {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  if (::GetClassInfoExW(CPaintManagerUI::GetInstance(), GetWindowClassName(), &wc)) return true;
  wc = {};
  wc.cbSize = sizeof wc;
  wc.style = GetClassStyle();
  wc.lpfnWndProc = &CWindowWnd::WindowProc;
  wc.hInstance = CPaintManagerUI::GetInstance();
  wc.lpszClassName = GetWindowClassName();
  return ::RegisterClassExW(&wc) != 0;
}

HWND CWindowWnd::Create(HWND hwndParent, LPCWSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc,
                        HMENU hMenu) {
  return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left,
                rc.bottom - rc.top, hMenu);
}

HWND CWindowWnd::Create(HWND hwndParent, LPCWSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx,
                        int cy, HMENU hMenu) {
  // A second Create on a live object returns the existing window.
  if (m_hWnd != nullptr) return m_hWnd;
  if (!RegisterWindowClass()) {
    DebugTrace("window class %s could not be registered", win32::HostUtf8(GetWindowClassName()).c_str());
    return nullptr;
  }
  // The object goes in as lpCreateParams, and WindowProc sets m_hWnd from it at WM_NCCREATE,
  // before CreateWindowExW returns.
  HWND hwnd = ::CreateWindowExW(dwExStyle, GetWindowClassName(), pstrName, dwStyle, x, y, cx, cy, hwndParent,
                                hMenu, CPaintManagerUI::GetInstance(), this);
  if (hwnd == nullptr) m_hWnd = nullptr;
  return hwnd;
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
  if (m_hWnd == nullptr) return;
  ::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

UINT CWindowWnd::ShowModal() {
  HWND hwnd = m_hWnd;
  if (hwnd == nullptr || !::IsWindow(hwnd)) return 0;
  // The owner (GetParent gives none for an owned window without WS_POPUP).
  HWND owner = ::GetWindow(hwnd, GW_OWNER);
  ::ShowWindow(hwnd, SW_SHOWNORMAL);
  // An owner that was already disabled is not recorded, so this modal never enables it.
  if (owner != nullptr && ::IsWindowEnabled(owner)) {
    ::EnableWindow(owner, FALSE);
    modal_owner_ = owner;
  }
  UINT result = 0;
  bool quit = false;
  int quit_code = 0;
  MSG msg;
  // The loop ends only when the window no longer exists. It pumps messages for every window of the
  // thread.
  while (::IsWindow(hwnd)) {
    BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      quit = true;
      quit_code = static_cast<int>(msg.wParam);
      break;
    }
    if (got == -1) break;
    // The code is taken from a WM_CLOSE posted through the queue, as Close posts it. A WM_CLOSE
    // sent directly does not pass here and leaves 0.
    if (msg.message == WM_CLOSE && msg.hwnd == hwnd) result = static_cast<UINT>(msg.wParam);
    // The paint manager may take the message. Only a message it does not take is translated and
    // dispatched.
    if (!CPaintManagerUI::TranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  // Normally done as the window went (see WindowProc); not when the loop
  // ended by a quit with the window still there.
  EnableModalOwner();
  // The quit belongs to the loop outside this one.
  if (quit) ::PostQuitMessage(quit_code);
  return result;
}

void CWindowWnd::EnableModalOwner() {
  HWND owner = modal_owner_;
  // The record is cleared before enabling, so only the first of the calls from WM_CLOSE,
  // WM_DESTROY and ShowModal's end acts.
  modal_owner_ = nullptr;
  if (owner != nullptr && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
}

void CWindowWnd::Close(UINT nRet) {
  if (m_hWnd == nullptr || !::IsWindow(m_hWnd)) return;
  ::PostMessageW(m_hWnd, WM_CLOSE, static_cast<WPARAM>(nRet), 0);
}

void CWindowWnd::CenterWindow() {
  if (m_hWnd == nullptr) return;
  RECT window = {0, 0, 0, 0};
  ::GetWindowRect(m_hWnd, &window);
  RECT area = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  RECT work;
  if (::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) area = work;
  RECT center = area;
  HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
  if (owner != nullptr && ::IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &center);
  int width = window.right - window.left;
  int height = window.bottom - window.top;
  // Centring example: an area from 0 to 1920 and a width of 400 give x = 960 - 200 = 760.
  int x = (center.left + center.right) / 2 - width / 2;
  int y = (center.top + center.bottom) / 2 - height / 2;
  // Keep the window on the work area.
  if (x + width > area.right) x = area.right - width;
  if (y + height > area.bottom) y = area.bottom - height;
  if (x < area.left) x = area.left;
  if (y < area.top) y = area.top;
  ::SetWindowPos(m_hWnd, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT) {
  if (m_hWnd == nullptr) return;
  IUIBackend& backend = GetRenderBackend();
  if (!backend.IsDisplay()) return;
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return;
  std::string path(buffer, static_cast<size_t>(n));
  size_t dot = path.find_last_of('.');
  // The extension is dropped only when the last dot follows the last slash, so
  // "/opt/app.d/install" keeps its name and "install.exe" becomes "install".
  if (dot != std::string::npos && dot > path.find_last_of('/')) path.resize(dot);
  std::ifstream file(path + ".png", std::ios::binary);
  if (!file) return;
  std::string png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  backend.SetWindowIcon(m_hWnd, png);
}

void CWindowWnd::ResizeClient(int cx, int cy) {
  if (m_hWnd == nullptr) return;
  RECT client = {0, 0, 0, 0};
  ::GetClientRect(m_hWnd, &client);
  // -1 keeps that side: ResizeClient(300) on a 200 x 100 client makes it 300 x 100.
  if (cx != -1) client.right = cx;
  if (cy != -1) client.bottom = cy;
  // Windows here have no frame: the window is its client area.
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // A modal window about to be destroyed by the default WM_CLOSE: its owner
  // is enabled first, so the activation goes back to it.
  if (uMsg == WM_CLOSE) EnableModalOwner();
  return ::DefWindowProcW(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(HWND) {}

LRESULT CALLBACK CWindowWnd::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* self = nullptr;
  // The object pointer first arrives with WM_NCCREATE. Messages without a stored object go to
  // DefWindowProcW.
  if (uMsg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    self = static_cast<CWindowWnd*>(create->lpCreateParams);
    if (self != nullptr) {
      self->m_hWnd = hWnd;
      ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
  } else {
    self = reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
  }
  if (self == nullptr) return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
  // Destroyed by other means than the default WM_CLOSE: the owner of a
  // modal window is enabled before the window goes on.
  if (uMsg == WM_DESTROY) self->EnableModalOwner();
  // HandleMessage still sees WM_NCDESTROY before the link is cut. Nothing touches the object after
  // OnFinalMessage returns.
  if (uMsg == WM_NCDESTROY) {
    LRESULT result = self->HandleMessage(uMsg, wParam, lParam);
    ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
    self->m_hWnd = nullptr;
    self->OnFinalMessage(hWnd);
    return result;
  }
  return self->HandleMessage(uMsg, wParam, lParam);
}

}  // namespace DuiLib
