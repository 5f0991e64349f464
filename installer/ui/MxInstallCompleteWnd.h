// The last page of a successful install: close, or quick start. It only
// reports the choice to the main window.
#pragma once

#include "UIlib.h"

class MxInstallMainWnd;

class MxInstallCompleteWnd : public DuiLib::WindowImplBase {
 public:
  explicit MxInstallCompleteWnd(MxInstallMainWnd* mainWnd);
  ~MxInstallCompleteWnd() override;

  LPCWSTR GetWindowClassName() const override;
  void InitWindow() override;
  DuiLib::CDuiString GetSkinFolder() override;
  DuiLib::CDuiString GetSkinFile() override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  MxInstallMainWnd* mainWnd;
  DuiLib::CControlUI* ButtonClose = nullptr;
  DuiLib::CControlUI* ButtonQuickStart = nullptr;
};
