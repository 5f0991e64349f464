// The installer's message box: a title, a text and buttons set by its type.
// It reports a decision by posting an installer message to the main window.
#pragma once

#include "UIlib.h"

class MxInstallMainWnd;

// 1 notice, 2 quit confirmation, 3 the product is running.
typedef int MessageBoxType;

class MxInstallMessageWnd : public DuiLib::WindowImplBase {
 public:
  MxInstallMessageWnd(MxInstallMainWnd* parent, LPCWSTR title, LPCWSTR text, MessageBoxType type);
  ~MxInstallMessageWnd() override;

  LPCWSTR GetWindowClassName() const override;
  void InitWindow() override;
  DuiLib::CDuiString GetSkinFolder() override;
  DuiLib::CDuiString GetSkinFile() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  void ApplyMessageBoxType();
  void OnYesClicked();
  void OnNoClicked();
  void PostToParent(UINT message);

  MxInstallMainWnd* parent;
  MessageBoxType type;
  DuiLib::CControlUI* ButtonClose = nullptr;
  DuiLib::CControlUI* ButtonYes = nullptr;
  DuiLib::CControlUI* ButtonNo = nullptr;
  DuiLib::CControlUI* LabelTitle = nullptr;
  DuiLib::CControlUI* TextContent = nullptr;
  DuiLib::CDuiString title;
  DuiLib::CDuiString text;
};

// Shows the box modally over the main window (its owner only once the main
// window is initialised) and returns when it is closed.
void ShowMessageBox(MxInstallMainWnd* parent, LPCWSTR title, LPCWSTR text, MessageBoxType type);
