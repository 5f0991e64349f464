// MxUpdateWnd: the updater's main window. Its first "windowinit" runs the
// whole update (OnPrepare); a 100 ms timer moves the progress bar; close and
// cancel end the program.
#pragma once

#include "MxUpdateKernel.h"
#include "UIlib.h"

class MxUpdateWnd : public DuiLib::WindowImplBase {
 public:
  MxUpdateWnd();
  ~MxUpdateWnd() override;

  LPCWSTR GetWindowClassName() const override;
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

  // The update run (MxUpdateFlow.cpp); returns when it is over.
  void OnPrepare(DuiLib::TNotifyUI& msg);
  // A tick of the progress timer: the bar follows the progress state (at
  // most 99) until the run is done, then shows 100, starts the launcher and
  // ends the program.
  LRESULT OnUpdateTimer(UINT_PTR timerId);

  // Set by the update run when it has finished; the next tick ends it.
  void SetDone() { done = true; }
  bool IsDone() const { return done; }

 protected:
  DuiLib::CDuiString GetSkinFolder() override;
  DuiLib::CDuiString GetSkinFile() override;

  void HandleClick(DuiLib::TNotifyUI& msg);
  // One product package step of the run, with its version line, release
  // text and statistics record; its UpdateResultCode.
  int RunProductStep(const MainPackageInfo& info, int (MxUpdateKernel::*step)(), int object);

  DuiLib::CControlUI* buttonClose;
  DuiLib::CControlUI* buttonCancel;
  DuiLib::CControlUI* labelFeature;
  DuiLib::CProgressUI* progressUpdate;
  DuiLib::CControlUI* textUpdateDetail;
  bool done;
};
