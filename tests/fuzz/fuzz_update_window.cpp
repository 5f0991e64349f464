// The updater's windows over any layout (the input is both MxUpdateWnd.xml
// and MxMessageWnd.xml of a skin folder): the main window built from it,
// its cancel messages and timer ticks before and after the run is done, and
// the message box in both modes. Nothing is shown and the update run
// ("windowinit") is never dispatched.
#include <windows.h>

#include <string>

#include "MxUpdateMessageWnd.h"
#include "MxUpdateProgress.h"
#include "MxUpdateWnd.h"
#include "UpdateWindowMessages.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = fuzzsupport::MachineRoot();
  fuzzsupport::WriteHostFile(root + "/skin/MxUpdateWnd.xml", data, size);
  fuzzsupport::WriteHostFile(root + "/skin/MxMessageWnd.xml", data, size);
  DuiLib::CPaintManagerUI::SetResourcePath(fuzzsupport::WindowsPathOf(root + "/skin").c_str());
  DuiLib::CPaintManagerUI::SetResourceZip(L"");
  GetUpdateProgress()->SetPhase(0.5, 0.4, 1000, L"");
  GetUpdateProgress()->SetPhaseDone(500);

  {
    MxUpdateWnd window;
    if (window.Create(NULL, L"Vantorix更新", 0x96C80000, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, NULL) != NULL) {
      BOOL handled = FALSE;
      window.HandleCustomMessage(WM_UPDATE_DISABLE_CANCEL, 0, 0, handled);
      window.HandleCustomMessage(WM_UPDATE_ENABLE_CANCEL, 0, 0, handled);
      window.OnUpdateTimer(UpdateProgressTimerId);
      // No timer runs: the tick shows 100 and ends nothing.
      window.SetDone();
      window.OnUpdateTimer(UpdateProgressTimerId);
    }
  }
  for (int mode : {UpdateMessageNotice, UpdateMessagePackageFailed}) {
    MxUpdateMessageWnd box(nullptr, L"提示", L"Ravlo更新失败, 您可前往官网下载最新安装包", mode);
    box.Create(NULL, L"MxMessageBox", 0x10CF0000, 0, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT, NULL);
  }
  // What the windows posted (their "windowinit") goes undispatched.
  MSG msg;
  while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
  }
  return 0;
}
