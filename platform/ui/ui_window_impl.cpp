#include "ui_window_impl.h"

#include "ui_trace.h"
#include "host_text.h"

namespace DuiLib {

namespace {
const WPARAM kKeyReturn = 0x0D;
const WPARAM kKeyEscape = 0x1B;
}  // namespace

WindowImplBase::WindowImplBase() = default;

WindowImplBase::~WindowImplBase() {
  // The window must not call back into a half-destroyed object.
  DetachAndDestroy();
}

UINT WindowImplBase::GetClassStyle() const { return CS_DBLCLKS; }

CControlUI* WindowImplBase::CreateControl(LPCWSTR) { return nullptr; }

void WindowImplBase::OnFinalMessage(HWND) {
  m_PaintManager.RemovePreMessageFilter(this);
  m_PaintManager.RemoveNotifier(this);
  m_PaintManager.DetachWindow();
}

void WindowImplBase::Notify(TNotifyUI&) {}

LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam == kKeyReturn) return FALSE;
  if (wParam == kKeyEscape) return TRUE;
  return FALSE;
}

LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  if (uMsg == WM_KEYDOWN && (wParam == kKeyReturn || wParam == kKeyEscape)) {
    LRESULT result = ResponseDefaultKeyEvent(wParam);
    bHandled = result != FALSE;
    return result;
  }
  return FALSE;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

bool WindowImplBase::IsClientClass(LPCWSTR cls) {
  static const wchar_t* const kWords[] = {L"Button", L"Option", L"CheckBox", L"Edit", L"RichEdit", L"ScrollBar",
                                          L"Text"};
  for (const wchar_t* word : kWords) {
    if (wcscmp(cls, word) == 0) return true;
  }
  return false;
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) {
  POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ::ScreenToClient(m_hWnd, &pt);
  RECT client = {0, 0, 0, 0};
  ::GetClientRect(m_hWnd, &client);

  if (!::IsZoomed(m_hWnd)) {
    const RECT& box = m_PaintManager.GetSizeBox();
    if (pt.y < client.top + box.top) {
      if (pt.x < client.left + box.left) return HTTOPLEFT;
      if (pt.x > client.right - box.right) return HTTOPRIGHT;
      return HTTOP;
    }
    if (pt.y > client.bottom - box.bottom) {
      if (pt.x < client.left + box.left) return HTBOTTOMLEFT;
      if (pt.x > client.right - box.right) return HTBOTTOMRIGHT;
      return HTBOTTOM;
    }
    if (pt.x < client.left + box.left) return HTLEFT;
    if (pt.x > client.right - box.right) return HTRIGHT;
  }

  const RECT& caption = m_PaintManager.GetCaptionRect();
  if (pt.x >= client.left + caption.left && pt.x < client.right - caption.right && pt.y >= caption.top &&
      pt.y < caption.bottom) {
    CControlUI* control = m_PaintManager.FindControl(pt);
    if (control != nullptr && !IsClientClass(control->GetClass())) return HTCAPTION;
  }
  return HTCLIENT;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  m_PaintManager.Init(m_hWnd);
  m_PaintManager.AddPreMessageFilter(this);

  CDuiString layout = GetSkinFolder() + GetSkinFile();
  m_PaintManager.SetLayoutName(layout);
  CDialogBuilder builder;
  CControlUI* root = builder.Create(layout, nullptr, this, &m_PaintManager);
  if (root == nullptr) {
    // No window without its layout: -1 makes CreateWindowEx destroy it and
    // give null, so Create fails and InitWindow never runs.
    DebugTrace("window %s is not created: its layout %s did not load", win32::HostUtf8(GetWindowClassName()).c_str(),
               win32::HostUtf8(layout.str()).c_str());
    return -1;
  }
  m_PaintManager.AttachDialog(root, false);
  m_PaintManager.AddNotifier(this);

  SIZE size = m_PaintManager.GetInitSize();
  RECT client = {0, 0, 0, 0};
  ::GetClientRect(m_hWnd, &client);
  if (size.cx > 0 && size.cy > 0) {
    ResizeClient(size.cx, size.cy);
  } else if (client.right - client.left <= 0 || client.bottom - client.top <= 0) {
    ResizeClient(400, 300);
  }

  InitWindow();
  // "windowinit" comes from the message loop, after InitWindow (which may
  // itself run a modal loop, a message box for instance).
  m_PaintManager.PostWindowInit();
  return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  BOOL handled = TRUE;
  switch (uMsg) {
    case WM_CREATE: result = OnCreate(uMsg, wParam, lParam, handled); break;
    case WM_CLOSE: result = OnClose(uMsg, wParam, lParam, handled); break;
    case WM_DESTROY: result = OnDestroy(uMsg, wParam, lParam, handled); break;
    case WM_NCHITTEST: result = OnNcHitTest(uMsg, wParam, lParam, handled); break;
    case WM_GETMINMAXINFO: result = OnGetMinMaxInfo(uMsg, wParam, lParam, handled); break;
    case WM_SIZE: result = OnSize(uMsg, wParam, lParam, handled); break;
    case WM_SYSCOMMAND: result = OnSysCommand(uMsg, wParam, lParam, handled); break;
    default: handled = FALSE; break;
  }
  if (handled) return result;
  result = HandleCustomMessage(uMsg, wParam, lParam, handled);
  if (handled) return result;
  if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

}  // namespace DuiLib
