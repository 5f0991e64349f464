// The user agreement: "License.rtf" beside the installer streamed into a
// rich edit. The file stays open, unshared, while the window exists.
#pragma once

#include "UIlib.h"

class MxInstallProtocalWnd : public DuiLib::WindowImplBase {
 public:
  MxInstallProtocalWnd();
  ~MxInstallProtocalWnd() override;

  LPCWSTR GetWindowClassName() const override;
  void InitWindow() override;
  DuiLib::CDuiString GetSkinFolder() override;
  DuiLib::CDuiString GetSkinFile() override;
  LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  void LoadAgreementText();
  static DWORD CALLBACK ReadFileStreamCallback(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG* read);

  DuiLib::CControlUI* ButtonClose = nullptr;
  DuiLib::CControlUI* ButtonConfirm = nullptr;
  DuiLib::CRichEditUI* RichEditProtocal = nullptr;
  HANDLE agreementFile = nullptr;  // none until opened
};
