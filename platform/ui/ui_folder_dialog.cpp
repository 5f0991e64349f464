#include "ui_folder_dialog.h"

#include "ui_backend.h"
#include "ui_folder_walk.h"
#include "ui_manager.h"
#include "win32_shell_browse.h"


namespace DuiLib {

namespace {

const WPARAM kKeyReturn = 0x0D;
const WPARAM kKeyEscape = 0x1B;
const DWORD kOkColor = 0xFF2F80ED;
const DWORD kOkDisabledColor = 0xFFB4C8E6;

// The dialogue's layout: the framework's own, in the style of a system
// dialogue, drawn with colours only (no images), so it needs no skin.
const wchar_t kLayout[] = LR"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="460,420" caption="0,0,0,36" sizebox="0,0,0,0">
  <Font id="0" name="Microsoft YaHei" size="12" default="true"/>
  <Font id="1" name="Microsoft YaHei" size="14"/>
  <VerticalLayout bkcolor="#FFF5F6F8" bordercolor="#FF9AA0AC" bordersize="1" inset="1,1,1,1">
    <HorizontalLayout height="36" bkcolor="#FFFFFFFF">
      <Label name="LabelCaption" text="浏览文件夹" font="1" textcolor="#FF1E2230" padding="14,0,0,0" mouse="false"/>
      <Button name="ButtonClose" width="36" text="×" font="1" align="center" textcolor="#FF5A6070"/>
    </HorizontalLayout>
    <Text name="TextTitle" height="34" padding="16,8,16,0" textcolor="#FF3C4256"/>
    <HorizontalLayout height="28" padding="16,4,16,0" childpadding="8">
      <Button name="ButtonUp" width="64" text="上一级" align="center" textcolor="#FF1E2230" bkcolor="#FFE1E4EA"/>
      <Label name="LabelPath" textpadding="8,0,8,0" textcolor="#FF1E2230" bkcolor="#FFFFFFFF" bordercolor="#FFC8CCD4" bordersize="1"/>
    </HorizontalLayout>
    <TextList name="ListFolders" padding="16,8,16,0" inset="1,1,1,1" bkcolor="#FFFFFFFF" bordercolor="#FFC8CCD4" bordersize="1" itemheight="24" itemtextcolor="#FF1E2230" itemtextpadding="8,0,8,0" itemhotbkcolor="#FFE5F3FF" itemselectedbkcolor="#FFCCE4F7"/>
    <HorizontalLayout height="56" inset="16,12,16,12" childpadding="12">
      <Control mouse="false"/>
      <Button name="ButtonOk" width="88" text="确定" align="center" textcolor="#FFFFFFFF" disabledtextcolor="#FFFFFFFF" bkcolor="#FF2F80ED"/>
      <Button name="ButtonCancel" width="88" text="取消" align="center" textcolor="#FF1E2230" bkcolor="#FFE1E4EA"/>
    </HorizontalLayout>
  </VerticalLayout>
</Window>
)";

// "C:\" -> "本地磁盘 (C:)".
std::wstring DriveRowText(const std::wstring& root) { return L"本地磁盘 (" + root.substr(0, 2) + L")"; }

}  // namespace

CFolderDialogWnd::CFolderDialogWnd(const std::wstring& title) : title_(title) {}

LPCWSTR CFolderDialogWnd::GetWindowClassName() const { return L"FolderDialogWnd"; }

CDuiString CFolderDialogWnd::GetSkinFolder() { return CDuiString(); }

CDuiString CFolderDialogWnd::GetSkinFile() { return CDuiString(kLayout); }

CControlUI* CFolderDialogWnd::CreateControl(LPCWSTR pstrClass) {
  if (pstrClass != nullptr && wcscmp(pstrClass, L"TextList") == 0) return new CTextListUI;
  return nullptr;
}

HWND CFolderDialogWnd::CreateDialogWindow(HWND owner) {
  // A popup without a system frame: the layout draws the caption.
  return Create(owner, L"浏览文件夹", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0);
}

bool CFolderDialogWnd::Run(HWND owner, std::wstring* chosen) {
  if (CreateDialogWindow(owner) == nullptr) return false;
  CenterWindow();
  if (ShowModal() != IDOK) return false;
  if (chosen != nullptr) *chosen = chosen_;
  return true;
}

void CFolderDialogWnd::InitWindow() {
  list_ = static_cast<CTextListUI*>(m_PaintManager.FindControl(L"ListFolders"));
  label_path_ = m_PaintManager.FindControl(L"LabelPath");
  button_up_ = m_PaintManager.FindControl(L"ButtonUp");
  button_ok_ = m_PaintManager.FindControl(L"ButtonOk");
  button_cancel_ = m_PaintManager.FindControl(L"ButtonCancel");
  button_close_ = m_PaintManager.FindControl(L"ButtonClose");
  if (CControlUI* text = m_PaintManager.FindControl(L"TextTitle")) {
    text->SetText(title_.empty() ? L"请选择一个文件夹：" : title_.c_str());
  }
  Navigate(std::wstring());
}

std::wstring CFolderDialogWnd::GetSelectedFolder() const {
  int sel = list_ != nullptr ? list_->GetCurSel() : -1;
  if (sel >= 0 && static_cast<size_t>(sel) < row_folders_.size()) return row_folders_[static_cast<size_t>(sel)];
  return current_;
}

void CFolderDialogWnd::Navigate(const std::wstring& folder) {
  current_ = folder;
  row_folders_.clear();
  if (list_ != nullptr) list_->RemoveAllRows();
  if (folder.empty()) {
    for (const std::wstring& root : ListDrives()) {
      row_folders_.push_back(root);
      if (list_ != nullptr) list_->AddRow(DriveRowText(root).c_str());
    }
  } else {
    // A folder that cannot be read lists nothing; up still works.
    std::vector<std::wstring> names;
    ListSubFolders(folder, &names);
    for (const std::wstring& name : names) {
      row_folders_.push_back(ChildFolder(folder, name));
      if (list_ != nullptr) list_->AddRow(name.c_str());
    }
  }
  if (label_path_ != nullptr) label_path_->SetText(folder.empty() ? L"计算机" : folder.c_str());
  UpdateButtons();
}

void CFolderDialogWnd::UpdateButtons() {
  if (button_up_ != nullptr) button_up_->SetEnabled(!current_.empty());
  if (button_ok_ != nullptr) {
    bool can_choose = !GetSelectedFolder().empty();
    button_ok_->SetEnabled(can_choose);
    button_ok_->SetBkColor(can_choose ? kOkColor : kOkDisabledColor);
  }
}

void CFolderDialogWnd::Choose() {
  std::wstring folder = GetSelectedFolder();
  if (folder.empty()) return;
  chosen_ = folder;
  Close(IDOK);
}

void CFolderDialogWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == L"click") {
    if (msg.pSender == button_ok_) Choose();
    else if (msg.pSender == button_cancel_ || msg.pSender == button_close_) Close(IDCANCEL);
    else if (msg.pSender == button_up_) Navigate(ParentFolder(current_));
  } else if (msg.pSender != nullptr && msg.pSender == list_) {
    if (msg.sType == L"itemselect") {
      UpdateButtons();
    } else if (msg.sType == L"itemactivate" && msg.wParam < row_folders_.size()) {
      // Refills the list: the row that was double-clicked goes away.
      Navigate(std::wstring(row_folders_[msg.wParam]));
    }
  }
}

LRESULT CFolderDialogWnd::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam == kKeyReturn) {
    Choose();
    return TRUE;
  }
  if (wParam == kKeyEscape) {
    Close(IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

bool ShowFolderDialog(HWND owner, const std::wstring& title, std::wstring* chosen) {
  CFolderDialogWnd dialog(title);
  return dialog.Run(owner, chosen);
}

void RegisterFolderDialog() {
  if (IsDisplayBackend()) win32::SetFolderBrowser(&ShowFolderDialog);
}

}  // namespace DuiLib
