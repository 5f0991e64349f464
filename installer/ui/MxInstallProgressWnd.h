// The modal progress window. Its "windowinit" runs the whole install on the
// UI thread; its 500 ms timer shows the shared progress state meanwhile and
// reports success at 100 %.
#pragma once

#include "InstallResult.h"
#include "UIlib.h"

class MxInstallMainWnd;

// Timer of the progress window and its period.
const UINT_PTR InstallProgressTimerId = 3025;
const UINT InstallProgressTimerMs = 500;

class MxInstallProgressWnd : public DuiLib::WindowImplBase {
 public:
  explicit MxInstallProgressWnd(MxInstallMainWnd* mainWnd);
  ~MxInstallProgressWnd() override;

  LPCWSTR GetWindowClassName() const override;
  void InitWindow() override;
  DuiLib::CDuiString GetSkinFolder() override;
  DuiLib::CDuiString GetSkinFile() override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  // The statistics record of an install attempt: begun just before the
  // engine's Install, finished (and uploaded, synchronously) right after.
  static void BeginInstallResult(InstallResult& record);
  static void FinishInstallResult(InstallResult& record, int code);

 private:
  void RunInstallOnInit(DuiLib::TNotifyUI& msg);
  LRESULT OnProgressTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  // Ends the window at 100 % or on failure; any other WM_CLOSE is ignored.
  void CloseSelf();

  MxInstallMainWnd* mainWnd;
  DuiLib::CProgressUI* Progress = nullptr;
  DuiLib::CControlUI* LabelInstallText = nullptr;
  bool installStarted = false;
  bool closing = false;
};
