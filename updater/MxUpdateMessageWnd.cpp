#include "MxUpdateMessageWnd.h"

#include <shellapi.h>

#include "MxUpdateKernel.h"
#include "MxUpdateWnd.h"

MxUpdateMessageWnd::MxUpdateMessageWnd(MxUpdateWnd* ownerWindow, const DuiLib::CDuiString& boxTitle,
                                       const DuiLib::CDuiString& boxText, int boxMode)
    : owner(ownerWindow),
      mode(boxMode),
      buttonClose(nullptr),
      buttonYes(nullptr),
      buttonNo(nullptr),
      labelTitle(nullptr),
      textContent(nullptr),
      title(boxTitle),
      text(boxText) {}

MxUpdateMessageWnd::~MxUpdateMessageWnd() {}

LPCWSTR MxUpdateMessageWnd::GetWindowClassName() const { return L"MxUpdateMessageWnd"; }

DuiLib::CDuiString MxUpdateMessageWnd::GetSkinFolder() { return L""; }

DuiLib::CDuiString MxUpdateMessageWnd::GetSkinFile() { return L"MxMessageWnd.xml"; }

void MxUpdateMessageWnd::InitWindow() {
  buttonClose = m_PaintManager.FindControl(L"ButtonClose");
  buttonYes = m_PaintManager.FindControl(L"ButtonYes");
  buttonNo = m_PaintManager.FindControl(L"ButtonNo");
  labelTitle = m_PaintManager.FindControl(L"LabelTitle");
  textContent = m_PaintManager.FindControl(L"TextContent");
  if (labelTitle != nullptr) labelTitle->SetText(title);
  if (textContent != nullptr) textContent->SetText(text);
  if (mode == UpdateMessageNotice) {
    if (buttonYes != nullptr) buttonYes->SetText(L"确定");
    if (buttonNo != nullptr) buttonNo->SetVisible(false);
  } else if (mode == UpdateMessagePackageFailed) {
    if (buttonYes != nullptr) buttonYes->SetText(L"重试");
    if (buttonNo != nullptr) buttonNo->SetText(L"打开官网");
  }
}

void MxUpdateMessageWnd::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.sType != L"click" || msg.pSender == nullptr) return;
  if (msg.pSender == buttonClose)
    Close(1);
  else if (msg.pSender == buttonYes)
    OnYes();
  else if (msg.pSender == buttonNo)
    OnNo();
}

void MxUpdateMessageWnd::OnYes() {
  if (mode == UpdateMessageNotice) {
    Close(1);
  } else if (mode == UpdateMessagePackageFailed) {
    GetUpdateKernel()->LaunchProgram(true);
    Close(1);
  }
}

void MxUpdateMessageWnd::OnNo() {
  if (mode == UpdateMessageNotice) {
    Close(1);
  } else if (mode == UpdateMessagePackageFailed) {
    std::wstring url = GetUpdateKernel()->GetOfficialUrl();
    ShellExecuteW(NULL, L"open", url.c_str(), NULL, NULL, SW_SHOWMAXIMIZED);
    Close(1);
  }
}

void ShowUpdateMessageBox(MxUpdateWnd* owner, const DuiLib::CDuiString& title, const DuiLib::CDuiString& text,
                          int mode) {
  MxUpdateMessageWnd box(owner, title, text, mode);
  // A box that cannot be made (its layout did not load) returns at once, as
  // if its close button had been clicked.
  if (box.Create(owner != nullptr ? owner->GetHWND() : NULL, L"MxMessageBox", 0x10CF0000, 0,
                 GetSystemMetrics(SM_CXSCREEN) / 2 - 250, GetSystemMetrics(SM_CYSCREEN) / 2 - 125, CW_USEDEFAULT,
                 CW_USEDEFAULT, NULL) == NULL)
    return;
  box.CenterWindow();
  box.ShowModal();
}
