#include "MxInstallMessageWnd.h"

#include "Constants.h"
#include "InstallerMessages.h"
#include "MxInstallMainWnd.h"
#include "SystemUtils.h"

using namespace DuiLib;

MxInstallMessageWnd::MxInstallMessageWnd(MxInstallMainWnd* owner, LPCWSTR boxTitle, LPCWSTR boxText,
                                         MessageBoxType boxType)
    : parent(owner), type(boxType), title(boxTitle), text(boxText) {}

MxInstallMessageWnd::~MxInstallMessageWnd() = default;

LPCWSTR MxInstallMessageWnd::GetWindowClassName() const { return L"MxInstallMessageWnd"; }

CDuiString MxInstallMessageWnd::GetSkinFolder() { return L""; }

CDuiString MxInstallMessageWnd::GetSkinFile() { return L"MxMessageWnd.xml"; }

void MxInstallMessageWnd::InitWindow() {
  ButtonClose = m_PaintManager.FindControl(L"ButtonClose");
  ButtonYes = m_PaintManager.FindControl(L"ButtonYes");
  ButtonNo = m_PaintManager.FindControl(L"ButtonNo");
  LabelTitle = m_PaintManager.FindControl(L"LabelTitle");
  TextContent = m_PaintManager.FindControl(L"TextContent");
  if (LabelTitle)
    LabelTitle->SetText(title);
  if (TextContent)
    TextContent->SetText(text);
  ApplyMessageBoxType();
}

void MxInstallMessageWnd::ApplyMessageBoxType() {
  // A layout without one of the buttons shows the box without it.
  if (type == 1) {
    if (ButtonYes)
      ButtonYes->SetText(L"确定");
    if (ButtonNo)
      ButtonNo->SetVisible(false);
  } else if (type == 2 || type == 3) {
    if (ButtonYes)
      ButtonYes->SetText(L"确定");
    if (ButtonNo)
      ButtonNo->SetText(L"取消");
  }
}

void MxInstallMessageWnd::Notify(TNotifyUI& msg) {
  if (msg.sType != L"click" || msg.pSender == nullptr)
    return;
  if (msg.pSender == ButtonClose)
    Close(1);
  else if (msg.pSender == ButtonYes)
    OnYesClicked();
  else if (msg.pSender == ButtonNo)
    OnNoClicked();
}

void MxInstallMessageWnd::PostToParent(UINT message) {
  if (parent != nullptr)
    ::PostMessageW(parent->GetHWND(), message, 0, 0);
}

void MxInstallMessageWnd::OnYesClicked() {
  switch (type) {
    case 1:
      Close(1);
      break;
    case 2:
      PostToParent(WM_INSTALL_QUIT);
      Close(1);
      break;
    case 3:
      KillProcessByName(FileProductExe);
      PostToParent(WM_INSTALL_START);
      Close(1);
      break;
    default:
      break;
  }
}

void MxInstallMessageWnd::OnNoClicked() {
  switch (type) {
    case 1:
    case 2:
      Close(1);
      break;
    case 3:
      PostToParent(WM_INSTALL_QUIT);
      Close(1);
      break;
    default:
      break;
  }
}

void ShowMessageBox(MxInstallMainWnd* parent, LPCWSTR title, LPCWSTR text, MessageBoxType type) {
  MxInstallMessageWnd box(parent, title, text, type);
  HWND owner = (parent != nullptr && parent->IsInitialised() != 0) ? parent->GetHWND() : nullptr;
  // A box that cannot be made (its layout did not load) returns at once, as
  // if its close button had been clicked.
  if (box.Create(owner, L"MxMessageBox", 0x10CF0000, 0, GetSystemMetrics(SM_CXSCREEN) / 2 - 250,
                 GetSystemMetrics(SM_CYSCREEN) / 2 - 125, CW_USEDEFAULT, CW_USEDEFAULT, nullptr) == nullptr)
    return;
  HWND replaced = parent != nullptr ? parent->SetOpenMessageBox(box.GetHWND()) : nullptr;
  box.CenterWindow();
  box.ShowModal();
  if (parent != nullptr)
    parent->SetOpenMessageBox(replaced);
}
