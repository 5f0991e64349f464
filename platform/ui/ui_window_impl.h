// WindowImplBase: a window whose content is a layout of the skin.
//
// A window class derives from it and overrides GetWindowClassName,
// GetSkinFolder and GetSkinFile; InitWindow runs once the layout is built,
// before Create returns (a layout that does not load, reported in the debug
// log, leaves no window: Create gives null and InitWindow never runs); Notify gets the notifications ("windowinit" once,
// after the first layout, "click", "selectchanged" ...); HandleCustomMessage
// gets the messages the base does not handle (with the handled flag false,
// the default handling follows); OnNcHitTest answers WM_NCHITTEST from the
// layout's size box and caption.
#pragma once

#include "ui_builder.h"
#include "ui_manager.h"
#include "ui_window.h"

namespace DuiLib {

class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback {
 public:
  WindowImplBase();
  ~WindowImplBase() override;

  virtual void InitWindow() {}
  void OnFinalMessage(HWND hWnd) override;
  void Notify(TNotifyUI& msg) override;

  CPaintManagerUI& GetPaintManager() { return m_PaintManager; }

 protected:
  virtual CDuiString GetSkinFolder() = 0;
  virtual CDuiString GetSkinFile() = 0;
  LPCWSTR GetWindowClassName() const override = 0;
  // Escape is swallowed (it does not close the window); other keys go on.
  virtual LRESULT ResponseDefaultKeyEvent(WPARAM wParam);

  CPaintManagerUI m_PaintManager;

 public:
  UINT GetClassStyle() const override;
  CControlUI* CreateControl(LPCWSTR pstrClass) override;
  // Pre-message filter: keys before the controls see them.
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

  virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

 protected:
  // The hit-test words of OnNcHitTest: a control of one of these classes
  // under the caption stays client area; any other control drags.
  static bool IsClientClass(LPCWSTR cls);
};

}  // namespace DuiLib
