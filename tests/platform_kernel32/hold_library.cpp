// A process of the machine that loads a library and keeps it loaded:
// "hold_library <host path>" loads the file through LoadLibraryW (by the
// Windows name its machine gives the host path), writes "staying" and a
// newline to its standard output (the stand-ins' signal) and waits until it
// is killed. A library that does not load ends it with exit code 1.
#include <windows.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "path_map.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hold_library <host path>\n");
    return 2;
  }
  const std::wstring windowsPath = win32::WindowsPathOfHost(argv[1]);
  HMODULE module = LoadLibraryW(windowsPath.c_str());
  if (!module) {
    std::fprintf(stderr, "LoadLibraryW %s: error %lu\n", argv[1], static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  const char ready[] = "staying\n";
  if (::write(STDOUT_FILENO, ready, sizeof ready - 1) < 0) return 1;
  for (;;) ::pause();  // until a signal ends us
}
