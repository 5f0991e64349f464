// MxUpdateMessageWnd: the updater's modal message box, over its main window.
// Mode 1 is a notice ("确定" closes it); mode 2 follows a failed package
// step: "重试" starts the launcher, "打开官网" opens the product's web page.
#pragma once

#include "UIlib.h"

class MxUpdateWnd;

// UpdateMessageMode.
const int UpdateMessageNotice = 1;
const int UpdateMessagePackageFailed = 2;

class MxUpdateMessageWnd : public DuiLib::WindowImplBase {
 public:
  MxUpdateMessageWnd(MxUpdateWnd* owner, const DuiLib::CDuiString& title, const DuiLib::CDuiString& text,
                     int mode);
  ~MxUpdateMessageWnd() override;

  LPCWSTR GetWindowClassName() const override;
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 protected:
  DuiLib::CDuiString GetSkinFolder() override;
  DuiLib::CDuiString GetSkinFile() override;

 private:
  void OnYes();
  void OnNo();

  MxUpdateWnd* owner;
  int mode;
  DuiLib::CControlUI* buttonClose;
  DuiLib::CControlUI* buttonYes;
  DuiLib::CControlUI* buttonNo;
  DuiLib::CControlUI* labelTitle;
  DuiLib::CControlUI* textContent;
  DuiLib::CDuiString title;
  DuiLib::CDuiString text;
};

// Shows the box modally over the owner and returns when it has been closed.
void ShowUpdateMessageBox(MxUpdateWnd* owner, const DuiLib::CDuiString& title, const DuiLib::CDuiString& text,
                          int mode);
