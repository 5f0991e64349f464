// The updater program's start-up: skin, COM, the main window and the
// message loop. wWinMain of update.exe is RunUpdateProgram<MxUpdateWnd>.
#pragma once

#include <objbase.h>
#include <windows.h>

#include "UIlib.h"
#include "UpdaterSingleInstance.h"

// Ends at once when another updater runs. Otherwise sets up the window
// framework, creates the main window (of class Window, an MxUpdateWnd) and
// pumps messages until the run ends. Always 0.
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
    window.Create(NULL, L"Vantorix更新", 0x96C80000, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                  NULL);
    SetPropW(window.GetHWND(), L"VantorixTool", (HANDLE)1);
    window.CenterWindow();
    window.SetIcon(108);
    window.ShowWindow(true, true);
    DuiLib::CPaintManagerUI::MessageLoop();
  }
  CoUninitialize();
  return 0;
}
