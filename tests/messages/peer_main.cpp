// A second process for the cross-process tests. It speaks by lines on
// stdout and follows the machine root named by WIN32_MACHINE_ROOT.
//
//   peer find <property>   walks the top-level windows in Z order; for the
//                          first with the property prints
//                          "found <handle> iconic=<0|1> visible=<0|1> title=<title>",
//                          posts WM_USER+4 to it when it is iconic or hidden,
//                          brings it to the foreground, then posts WM_USER+50
//                          (a marker) and exits 0; exits 3 when none has it.
//   peer window <title> <property>
//                          makes a hidden window with the title and property
//                          1, prints "ready <handle>", then prints
//                          "got <message> <wParam> <lParam>" for each posted
//                          message until WM_USER+100 arrives, and exits 0.
//   peer mutex <name> [hold]
//                          CreateMutexW(name), then WaitForSingleObject(0) on
//                          it (released again when taken); prints
//                          "error <GetLastError() of the create> wait <result>";
//                          with hold, keeps the handle until stdin ends.
#include <windows.h>

#include <cstdio>
#include <string>

#include "host_text.h"

namespace {

std::wstring Wide(const char* text) { return win32::WideFromHostUtf8(text); }

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string HandleText(HWND hwnd) {
  return std::to_string(reinterpret_cast<uintptr_t>(hwnd));
}

int Find(const std::wstring& property) {
  for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (!GetPropW(w, property.c_str())) continue;
    wchar_t title[256];
    GetWindowTextW(w, title, 256);
    bool iconic = IsIconic(w) != FALSE;
    bool visible = IsWindowVisible(w) != FALSE;
    Say("found " + HandleText(w) + " iconic=" + (iconic ? "1" : "0") +
        " visible=" + (visible ? "1" : "0") + " title=" + win32::HostUtf8(title));
    if (iconic || !visible) PostMessageW(w, WM_USER + 4, 0, 0);
    SetForegroundWindow(w);
    PostMessageW(w, WM_USER + 50, 0, 0);
    return 0;
  }
  return 3;
}

LRESULT CALLBACK PeerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

int Window(const std::wstring& title, const std::wstring& property) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PeerProc;
  wc.lpszClassName = L"PeerWindow";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, L"PeerWindow", title.c_str(), WS_POPUP, 0, 0, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
  if (!hwnd) return 2;
  SetPropW(hwnd, property.c_str(), reinterpret_cast<HANDLE>(1));
  Say("ready " + HandleText(hwnd));
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd != hwnd) continue;
    if (msg.message == WM_USER + 100) break;
    Say("got " + std::to_string(msg.message) + " " + std::to_string(msg.wParam) + " " +
        std::to_string(msg.lParam));
  }
  return 0;
}

int Mutex(const std::wstring& name, bool hold) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  DWORD error = GetLastError();
  DWORD wait = WaitForSingleObject(mutex, 0);
  if (wait == WAIT_OBJECT_0) ReleaseMutex(mutex);
  Say("error " + std::to_string(error) + " wait " + std::to_string(wait));
  if (hold) {
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
    }
  }
  CloseHandle(mutex);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "find" && argc == 3) return Find(Wide(argv[2]));
  if (command == "window" && argc == 4) return Window(Wide(argv[2]), Wide(argv[3]));
  if (command == "mutex" && (argc == 3 || argc == 4)) {
    return Mutex(Wide(argv[2]), argc == 4 && std::string(argv[3]) == "hold");
  }
  std::fprintf(stderr, "usage: peer find PROP | window TITLE PROP | mutex NAME [hold]\n");
  return 64;
}
