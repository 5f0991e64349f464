// Notifications and the interfaces through which windows receive them.
#pragma once

#include "ui_string.h"

namespace DuiLib {

class CControlUI;

// A notification from a control: "windowinit", "click", "selectchanged",
// "setfocus", "killfocus", "textchanged", "return".
struct TNotifyUI {
  CDuiString sType;
  CDuiString sVirtualWnd;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse = {0, 0};
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class INotifyUI {
 public:
  virtual void Notify(TNotifyUI& msg) = 0;

 protected:
  ~INotifyUI() = default;
};

// Sees a window's messages before the framework handles them.
class IMessageFilterUI {
 public:
  virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;

 protected:
  ~IMessageFilterUI() = default;
};

// Creates controls of classes the framework does not know, by their XML
// element name; null leaves the element out.
class IDialogBuilderCallback {
 public:
  virtual CControlUI* CreateControl(LPCWSTR pstrClass) = 0;

 protected:
  ~IDialogBuilderCallback() = default;
};

// Base of windows that receive notifications; kept for the class shape of
// window classes (they derive from it through WindowImplBase).
class CNotifyPump {
 public:
  virtual ~CNotifyPump() = default;
};

// Mouse and keyboard events as controls see them.
enum UIEventType {
  UIEVENT_MOUSEMOVE = 1,
  UIEVENT_MOUSELEAVE,
  UIEVENT_MOUSEENTER,
  UIEVENT_BUTTONDOWN,
  UIEVENT_BUTTONUP,
  UIEVENT_DBLCLICK,
  UIEVENT_RBUTTONDOWN,
  UIEVENT_SCROLLWHEEL,
  UIEVENT_KEYDOWN,
  UIEVENT_CHAR,
  UIEVENT_SETFOCUS,
  UIEVENT_KILLFOCUS,
};

struct TEventUI {
  int Type = 0;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse = {0, 0};
  wchar_t chKey = 0;
  WORD wKeyState = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

}  // namespace DuiLib
