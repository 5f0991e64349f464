// One complete engine install, driven as the installer's progress window
// drives it: Init, then Install on the UI thread while a 500 ms window timer
// polls the progress, then the statistics upload. Prints the result code and
// the seconds it took. run.sh places this program in an installer folder of
// a fresh machine and times it against curl, 7zz and cp.
#include <chrono>
#include <cstdio>

#include "IInstallKernel.h"
#include "InstallResult.h"
#include "Log.h"
#include "MxInstallProgressWnd.h"
#include "MxThreadUIControl.h"
#include "StringConvert.h"
#include <windows.h>

namespace {

const UINT_PTR ProgressTimerId = 3025;

LRESULT CALLBACK BenchWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == ProgressTimerId) {
    IInstallProgress* progress = GetInstallProgressForwarder();
    progress->GetPercent();
    progress->GetStatusText();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int main() {
  auto start = std::chrono::steady_clock::now();
  IInstallKernel* kernel = GetInstallKernel();
  SetLogFile(WideToAnsi(kernel->GetWorkDirectory()) + "Install" + WideToAnsi(UtcTimestamp()) + ".log");
  if (!kernel->Init()) {
    std::fprintf(stderr, "engine Init failed\n");
    return 1;
  }
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = BenchWindowProc;
  windowClass.lpszClassName = L"BenchInstallWnd";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, L"BenchInstallWnd", L"bench", 0, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
  SetTimer(window, ProgressTimerId, 500, nullptr);

  kernel->SetThreadUIControl(GetThreadUIControl());
  InstallResult record;
  MxInstallProgressWnd::BeginInstallResult(record);
  int code = kernel->Install();
  MxInstallProgressWnd::FinishInstallResult(record, code);
  KillTimer(window, ProgressTimerId);
  DestroyWindow(window);

  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("result %d seconds %.3f\n", code, seconds);
  return code == 0 ? 0 : 1;
}
