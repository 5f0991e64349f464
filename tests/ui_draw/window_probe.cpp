// A windowed program for the drawing tests: like the product's programs it
// sets the framework up, opens the message box layout from skin.zip beside
// it (the path comes as its argument), shows it with its icon and runs the
// message loop; the window closes itself once "windowinit" has come, and
// the program ends with code 0.
#include <windows.h>

#include "UIlib.h"

using namespace DuiLib;

namespace {

class ProbeWindow : public WindowImplBase {
 public:
  void Notify(TNotifyUI& msg) override {
    if (msg.sType == L"windowinit") Close(IDOK);
  }
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) override {
    ::PostQuitMessage(0);
    bHandled = FALSE;
    return 0;
  }

 protected:
  LPCWSTR GetWindowClassName() const override { return L"DrawProbeWnd"; }
  CDuiString GetSkinFolder() override { return L""; }
  CDuiString GetSkinFile() override { return L"MxMessageWnd.xml"; }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int show) {
  CPaintManagerUI::SetInstance(instance);
  CPaintManagerUI::SetResourcePath(commandLine);
  CPaintManagerUI::SetResourceZip(L"skin.zip", false);
  ProbeWindow window;
  if (window.Create(nullptr, L"绘制探针", WS_POPUP | WS_VISIBLE, 0) == nullptr) return 2;
  window.CenterWindow();
  window.SetIcon(108);
  window.ShowWindow(show != SW_HIDE);
  CPaintManagerUI::MessageLoop();
  return 0;
}
