/*
 * Shows the user agreement. InitWindow finds the controls and, only if the rich edit exists, opens
 * License.rtf in the module directory and streams it in as RTF through a ReadFile callback, then
 * styles the text and its scroll bar. The open handle stays in a member until the destructor
 * closes it. Both buttons close the window, and non-client hit tests go to CaptionHitTest.
 */
#include "MxInstallProtocalWnd.h"

#include "InstallerWindows.h"
#include "SystemUtils.h"

using namespace DuiLib;

MxInstallProtocalWnd::MxInstallProtocalWnd() = default;

MxInstallProtocalWnd::~MxInstallProtocalWnd() {
  // A failed open leaves INVALID_HANDLE_VALUE and a window without a rich edit leaves nullptr;
  // neither is closed.
  if (agreementFile != nullptr && agreementFile != INVALID_HANDLE_VALUE)
    CloseHandle(agreementFile);
  agreementFile = nullptr;
}

LPCWSTR MxInstallProtocalWnd::GetWindowClassName() const { return L"MxInstallProtocalWnd"; }

CDuiString MxInstallProtocalWnd::GetSkinFolder() { return L""; }

CDuiString MxInstallProtocalWnd::GetSkinFile() { return L"MxInstallProtocal.xml"; }

void MxInstallProtocalWnd::InitWindow() {
  ButtonClose = m_PaintManager.FindControl(L"ButtonClose");
  ButtonConfirm = m_PaintManager.FindControl(L"ButtonConfirm");
  CControlUI* richEdit = m_PaintManager.FindControl(L"RichEditProtocal");
  RichEditProtocal = richEdit ? static_cast<CRichEditUI*>(richEdit->GetInterface(L"RichEdit")) : nullptr;
  // Without the rich edit no file is opened and no styling is applied.
  if (RichEditProtocal == nullptr)
    return;
  LoadAgreementText();
  RichEditProtocal->SetTextColor(0xFFBFBFBF);
  RichEditProtocal->SetFont(1);
  RECT padding = {0, 0, 25, 0};
  RichEditProtocal->SetTextPadding(padding);
  if (CScrollBarUI* bar = RichEditProtocal->GetVerticalScrollBar())
    bar->SetFixedWidth(5);
}

void MxInstallProtocalWnd::LoadAgreementText() {
  std::wstring path = GetModuleDir() + L"License.rtf";
  // Share mode 0 keeps other opens of the file out for as long as the handle lives.
  agreementFile = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (agreementFile == INVALID_HANDLE_VALUE)
    return;  // no agreement: the text stays empty
  EDITSTREAM stream = {};
  // The handle rides in dwCookie and comes back as the callback's cookie argument.
  stream.dwCookie = reinterpret_cast<DWORD_PTR>(agreementFile);
  stream.pfnCallback = ReadFileStreamCallback;
  RichEditProtocal->StreamIn(SF_RTF, stream);
}

DWORD CALLBACK MxInstallProtocalWnd::ReadFileStreamCallback(DWORD_PTR cookie, LPBYTE buffer, LONG count,
                                                            LONG* read) {
  HANDLE file = reinterpret_cast<HANDLE>(cookie);
  if (file == INVALID_HANDLE_VALUE)
    return static_cast<DWORD>(-1);
  // A failed read delivers 0 bytes, which ends the stream.
  DWORD got = 0;
  ReadFile(file, buffer, static_cast<DWORD>(count), &got, nullptr);
  *read = static_cast<LONG>(got);
  return 0;
}

LRESULT MxInstallProtocalWnd::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) {
  static const wchar_t* const clientClasses[] = {L"Button", L"RichEdit", L"ScrollBar", L"Label"};
  // The count 4 must match the length of clientClasses.
  return CaptionHitTest(m_hWnd, m_PaintManager, lParam, clientClasses, 4);
}

void MxInstallProtocalWnd::Notify(TNotifyUI& msg) {
  if (msg.sType != L"click" || msg.pSender == nullptr)
    return;
  // Both buttons close with the same result, 1.
  if (msg.pSender == ButtonClose || msg.pSender == ButtonConfirm)
    Close(1);
}
