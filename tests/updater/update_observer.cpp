// update.exe as the tests build it a second time: the same program, whose
// main window also notes every value its progress bar shows (after each
// timer tick, and when the update run returns) with the release text shown
// beside it, one line per change, into the host file named by
// UPDATE_OBSERVER_RECORD:
//   tick <value> <text>      the bar after a tick of the progress timer
//   run-end <value> <text>   the bar when the update run has returned
// With UPDATE_OBSERVER_REFUSE_WINDOW set, its main window refuses to be
// created (WM_CREATE answers -1), as a window that cannot be made.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "MxUpdateWnd.h"
#include "UpdateProgram.h"
#include "UpdateWindowMessages.h"
#include "host_text.h"

namespace {

class ObservedUpdateWnd : public MxUpdateWnd {
 public:
  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
    if (std::getenv("UPDATE_OBSERVER_REFUSE_WINDOW") != nullptr) return -1;
    return MxUpdateWnd::OnCreate(uMsg, wParam, lParam, bHandled);
  }
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
    LRESULT result = MxUpdateWnd::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    if (uMsg == WM_TIMER && wParam == UpdateProgressTimerId) Note("tick", false);
    return result;
  }
  void Notify(DuiLib::TNotifyUI& msg) override {
    bool init = msg.sType.CompareNoCase(L"windowinit") == 0;
    MxUpdateWnd::Notify(msg);
    if (init) Note("run-end", true);
  }

 private:
  void Note(const char* what, bool always) {
    int value = progressUpdate != nullptr ? progressUpdate->GetValue() : -1;
    std::string text = textUpdateDetail != nullptr ? win32::HostUtf8(textUpdateDetail->GetText().str()) : "";
    if (!always && value == lastValue_ && text == lastText_) return;
    lastValue_ = value;
    lastText_ = text;
    const char* record = std::getenv("UPDATE_OBSERVER_RECORD");
    if (record == nullptr) return;
    std::ofstream out(record, std::ios::app);
    out << what << " " << value << " " << text << "\n";
  }

  int lastValue_ = -1;
  std::string lastText_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  return RunUpdateProgram<ObservedUpdateWnd>(instance);
}
