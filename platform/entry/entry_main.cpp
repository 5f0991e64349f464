// main of a windowed program: hands over to its wWinMain as Windows'
// start-up code does.
#include <string>
#include <vector>

#include "host_text.h"
#include "startup_info.h"
#include "windows.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);

int main(int argc, char** argv) {
  std::vector<std::wstring> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(win32::WideFromHostUtf8(argv[i]));
  std::wstring commandLine = win32::JoinCommandLine(arguments);
  return wWinMain(GetModuleHandleW(nullptr), nullptr, &commandLine[0],
                  win32::StartupShowCommand(SW_SHOWDEFAULT));
}
