// The installer's first page and the hub of its flow: the agreement check
// box, the install directory with its space figures, the custom section and
// the install button. The other windows report back to it with the
// installer's window messages.
#pragma once

#include "UIlib.h"

class MxInstallMainWnd : public DuiLib::WindowImplBase {
 public:
  MxInstallMainWnd();
  ~MxInstallMainWnd() override;

  LPCWSTR GetWindowClassName() const override;
  void InitWindow() override;
  DuiLib::CDuiString GetSkinFolder() override;
  DuiLib::CDuiString GetSkinFile() override;
  LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  // Non-zero once InitWindow has succeeded.
  int IsInitialised() const { return initialised; }
  // The message box shown over this window (ShowMessageBox keeps it; null
  // when none is open); returns the one it replaces.
  HWND SetOpenMessageBox(HWND box) {
    HWND previous = openMessageBox;
    openMessageBox = box;
    return previous;
  }

 private:
  // InitWindow's work: the log, the start-up checks, the controls.
  void InitPage();
  void HandleClick(DuiLib::TNotifyUI& msg);
  // ButtonClose, or the window manager's close: the quit question.
  void OnCloseRequest();
  bool OnAgreeCheckChanged(void* param);
  void StartInstall();
  void InitInstallDirectory();
  void UpdateSpaceLabels();
  void ToggleCustomLayout();
  void BrowseInstallDirectory();

  LRESULT OnShowCompleteWnd(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnCompleteWndClosed(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnQuitInstaller(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnActivateRequest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnShowProgressWnd(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnInstallFailed(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

  DuiLib::CControlUI* VerticalLayoutOverall = nullptr;
  DuiLib::CControlUI* VerticalLayoutDefault = nullptr;
  DuiLib::CControlUI* VerticalLayoutCustom = nullptr;
  DuiLib::CControlUI* HorizontalLayoutDirectory = nullptr;
  DuiLib::CControlUI* ButtonClose = nullptr;
  DuiLib::CControlUI* ButtonInstall = nullptr;
  DuiLib::CControlUI* ButtonCustom = nullptr;
  DuiLib::CControlUI* ButtonChangeStyle = nullptr;
  DuiLib::CControlUI* ButtonBrowser = nullptr;
  DuiLib::CControlUI* ButtonAgreeProtocal = nullptr;
  DuiLib::CControlUI* ButtonProtocal = nullptr;
  DuiLib::CControlUI* LabelNeededSpace = nullptr;
  DuiLib::CControlUI* LabelAvailSpace = nullptr;
  DuiLib::CControlUI* EditDirectory = nullptr;
  DuiLib::CCheckBoxUI* CheckBoxAgreeProtocal = nullptr;
  int layoutToggle = 0;
  int initialised = 0;
  // True while InitWindow runs (its notices run modal loops).
  bool initialising = false;
  // Set when the progress window is first opened.
  bool installStarted = false;
  HWND openMessageBox = nullptr;
};

// Names the installer's log file: <work directory>Install<UTC stamp>.log.
void NameInstallLog();
