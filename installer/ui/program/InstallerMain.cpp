// The installer's process entry: one installer at a time, the window
// framework and COM set up, the main window, the message loop.
#include <windows.h>

#include <objbase.h>

#include "InstallerMessages.h"
#include "Log.h"
#include "MxInstallMainWnd.h"
#include "SingleInstance.h"
#include "SystemUtils.h"
#include "UIlib.h"

using namespace DuiLib;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  if (!CheckSingleInstance())
    return 0;
  SetCompatibilityPersisted();
  CPaintManagerUI::SetInstance(instance);
  CPaintManagerUI::SetResourcePath((CPaintManagerUI::GetInstancePath() + L"\\skin").GetData());
  CPaintManagerUI::SetResourceZip(L"skin.zip", false);
  CWndShadow::Initialize(instance);
  if (FAILED(CoInitialize(nullptr)))
    return 0;

  {
    MxInstallMainWnd mainWnd;
    if (mainWnd.Create(nullptr, L"Vantorix主窗口", InstallWindowStyle, 0, CW_USEDEFAULT, CW_USEDEFAULT,
                       CW_USEDEFAULT, CW_USEDEFAULT, nullptr) == nullptr) {
      // Without its window nothing would ever end the message loop.
      if (LogFilePath().empty())
        NameInstallLog();
      WriteLog("failed to create main window, installer exits.");
      CoUninitialize();
      return 1;
    }
    SetPropW(mainWnd.GetHWND(), SingleInstanceWord, reinterpret_cast<HANDLE>(1));
    mainWnd.CenterWindow();
    mainWnd.SetIcon(108);
    mainWnd.ShowWindow(true, true);
    CPaintManagerUI::MessageLoop();
    CoUninitialize();
  }
  return 0;
}
