// A small program that drives the install engine as the installer's progress
// window does: on its UI thread, with a window whose timer keeps the nested
// message loop of the real thread-UI control busy. The tests copy it beside
// an install.json / update.json of their own and run it in a fresh machine.
//
//   engine_host check [--install-path PATH]
//   engine_host install
//
// It prints one JSON object on standard output:
//   {"init": true, "check": N, "installPath": "..."}
//   {"init": true, "install": N, "percents": [...], "duringDownload": [...],
//    "afterDownload": [...], "downloadFinished": true, "finalPercent": 100, "uiTicks": N}
// "percents" are the distinct values a sampler thread read while the install
// ran, in order; "duringDownload" those read before the download had
// finished, "afterDownload" those read once it had.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "IInstallKernel.h"
#include "InstallResult.h"
#include "Log.h"
#include "MxInstallProgress.h"
#include "MxInstallProgressWnd.h"
#include "MxThreadUIControl.h"
#include "StringConvert.h"
#include <windows.h>

namespace {

const UINT_PTR ProgressTimerId = 3025;
std::atomic<int> uiTicks(0);

LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == ProgressTimerId) {
    // What the progress window reads on its timer.
    IInstallProgress* progress = GetInstallProgressForwarder();
    progress->GetPercent();
    if (progress->IsDownloadFinished())
      progress->GetStatusText();
    else
      progress->GetDoneMB(), progress->GetTotalMB();
    uiTicks.fetch_add(1);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND CreateHostWindow() {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = HostWindowProc;
  windowClass.lpszClassName = L"EngineHostWnd";
  RegisterClassW(&windowClass);
  return CreateWindowExW(0, L"EngineHostWnd", L"engine host", 0, 0, 0, 100, 100, nullptr, nullptr,
                         nullptr, nullptr);
}

std::string JsonEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\')
      out += '\\';
    out += c;
  }
  return out;
}

std::string JsonList(const std::vector<int>& values) {
  std::string text = "[";
  for (size_t i = 0; i < values.size(); ++i)
    text += (i ? "," : "") + std::to_string(values[i]);
  return text + "]";
}

int RunInstall() {
  HWND window = CreateHostWindow();
  // The progress window's 500 ms timer, shortened so the waits end sooner.
  SetTimer(window, ProgressTimerId, 20, nullptr);

  IInstallKernel* kernel = GetInstallKernel();
  MxInstallProgress* progress = GetInstallProgress();
  std::atomic<bool> stop(false);
  std::vector<int> percents;
  std::vector<int> duringDownload;
  std::vector<int> afterDownload;
  bool downloadFinished = false;
  std::thread sampler([&] {
    int last = -1;
    while (!stop.load()) {
      // The flag read on both sides of the percentage places the reading:
      // still false after it, the download ran; true before it, it had ended.
      bool endedBefore = progress->IsDownloadFinished();
      int percent = progress->GetPercent();
      bool endedAfter = progress->IsDownloadFinished();
      if (percent != last) {
        percents.push_back(percent);
        if (!endedAfter)
          duringDownload.push_back(percent);
        if (endedBefore)
          afterDownload.push_back(percent);
        last = percent;
      }
      std::this_thread::yield();
    }
  });

  kernel->SetThreadUIControl(GetThreadUIControl());
  InstallResult record;
  MxInstallProgressWnd::BeginInstallResult(record);
  int code = kernel->Install();
  MxInstallProgressWnd::FinishInstallResult(record, code);

  stop.store(true);
  sampler.join();
  downloadFinished = progress->IsDownloadFinished();
  // The reading after Install has returned ends the list.
  int finalPercent = progress->GetPercent();
  if (percents.empty() || percents.back() != finalPercent)
    percents.push_back(finalPercent);
  KillTimer(window, ProgressTimerId);
  DestroyWindow(window);
  std::printf("{\"init\": true, \"install\": %d, \"percents\": %s, \"duringDownload\": %s, "
              "\"afterDownload\": %s, \"downloadFinished\": %s, \"finalPercent\": %d, \"uiTicks\": %d}\n",
              code, JsonList(percents).c_str(), JsonList(duringDownload).c_str(), JsonList(afterDownload).c_str(),
              downloadFinished ? "true" : "false", progress->GetPercent(), uiTicks.load());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: engine_host check|install [--install-path PATH]\n");
    return 2;
  }
  std::string command = argv[1];
  IInstallKernel* kernel = GetInstallKernel();
  std::wstring workDir = kernel->GetWorkDirectory();
  SetLogFile(WideToAnsi(workDir) + "Install" + WideToAnsi(UtcTimestamp()) + ".log");
  if (!kernel->Init()) {
    std::printf("{\"init\": false}\n");
    return 0;
  }
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--install-path")
      kernel->SetInstallPath(AnsiToWide(argv[i + 1]));
  }
  if (command == "check") {
    int check = kernel->CheckEnvironment();
    std::printf("{\"init\": true, \"check\": %d, \"installPath\": \"%s\"}\n", check,
                JsonEscaped(WideToUtf8(kernel->GetInstallPath())).c_str());
    return 0;
  }
  if (command == "install")
    return RunInstall();
  return 2;
}
