// The folder chooser that SHBrowseForFolderW shows when windows are drawn:
// a modal window of the framework with its own layout (not the program's
// skin). It lists the machine's drives, then the folders of the folder it
// is in; the current folder is shown above the list. A click selects a
// row, a double click goes into it, "上一级" goes up; OK (or Return)
// chooses the selected row's folder, or the current folder when no row is
// selected; Cancel, the close button and Escape choose nothing.
#pragma once

#include "ui_text_list.h"
#include "ui_window_impl.h"

#include <string>
#include <vector>

namespace DuiLib {

class CFolderDialogWnd : public WindowImplBase {
 public:
  // The title is the owner's instruction shown above the folders.
  explicit CFolderDialogWnd(const std::wstring& title);

  // Creates the window over the owner (null: none), not yet shown.
  HWND CreateDialogWindow(HWND owner);
  // Creates, centres and runs the window modally: true with the chosen
  // folder, false when nothing was chosen.
  bool Run(HWND owner, std::wstring* chosen);

  // The folder listed ("" = the computer, listing the drives).
  const std::wstring& GetCurrentFolder() const { return current_; }
  // What OK would choose now ("" when nothing can be chosen).
  std::wstring GetSelectedFolder() const;
  // What OK (or Return) chose; "" until then.
  const std::wstring& GetChosenFolder() const { return chosen_; }
  // Lists another folder ("" = the drives), with no row selected.
  void Navigate(const std::wstring& folder);
  CTextListUI* GetFolderList() const { return list_; }

  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  CControlUI* CreateControl(LPCWSTR pstrClass) override;

 protected:
  LPCWSTR GetWindowClassName() const override;
  CDuiString GetSkinFolder() override;
  // The layout's XML text itself.
  CDuiString GetSkinFile() override;
  // Return chooses, Escape cancels.
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

 private:
  void Choose();
  void UpdateButtons();

  std::wstring title_;
  std::wstring current_;
  std::vector<std::wstring> row_folders_;  // the folder behind each row
  std::wstring chosen_;
  CTextListUI* list_ = nullptr;
  CControlUI* label_path_ = nullptr;
  CControlUI* button_up_ = nullptr;
  CControlUI* button_ok_ = nullptr;
  CControlUI* button_cancel_ = nullptr;
  CControlUI* button_close_ = nullptr;
};

// A win32::FolderBrowser: runs the dialogue modally over the owner.
bool ShowFolderDialog(HWND owner, const std::wstring& title, std::wstring* chosen);

// Process set-up: when windows are drawn on a display, SHBrowseForFolderW
// shows the dialogue; headless, the machine's answer stays.
void RegisterFolderDialog();

}  // namespace DuiLib
