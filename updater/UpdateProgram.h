// The updater program's start-up: skin, COM, the main window and the
// message loop. wWinMain of update.exe is RunUpdateProgram<MxUpdateWnd>.
#pragma once

#include <objbase.h>
#include <windows.h>

#include "Log.h"
#include "MxUpdateKernel.h"
#include "UIlib.h"
#include "UpdaterSingleInstance.h"

// Ends at once (0) when another updater runs. Otherwise sets up the window
// framework, creates the main window (of class Window, an MxUpdateWnd) and
// pumps messages until the run ends: 0, or 1 when the main window cannot be
// created.
template <class Window>
int RunUpdateProgram(HINSTANCE instance) {
  if (!ClaimSingleUpdater()) return 0;
  DuiLib::CPaintManagerUI::SetInstance(instance);
  DuiLib::CPaintManagerUI::SetResourcePath((DuiLib::CPaintManagerUI::GetInstancePath() + L"skin").GetData());
  DuiLib::CPaintManagerUI::SetResourceZip(L"skin.zip", false);
  DuiLib::CWndShadow::Initialize(instance);
  if (FAILED(CoInitialize(NULL))) return 0;
  {
    Window window;
    if (window.Create(NULL, L"Vantorix更新", 0x96C80000, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, NULL) == NULL) {
      // Without its window nothing would ever end the message loop. The
      // kernel names the log file.
      GetUpdateKernel();
      WriteLog("failed to create main window, updater exits.");
      CoUninitialize();
      return 1;
    }
    SetPropW(window.GetHWND(), L"VantorixTool", (HANDLE)1);
    window.CenterWindow();
    window.SetIcon(108);
    window.ShowWindow(true, true);
    DuiLib::CPaintManagerUI::MessageLoop();
  }
  CoUninitialize();
  return 0;
}
