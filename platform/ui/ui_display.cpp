#include "ui_display.h"

#include "ui_x11_backend.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace DuiLib {

namespace {

std::string ProgramName() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "this program";
  std::string path(buffer, static_cast<size_t>(n));
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::shared_ptr<IUIBackend> ChooseRenderBackend() {
  const char* headless = getenv(UI_HEADLESS_VARIABLE);
  if (headless != nullptr && strcmp(headless, "1") == 0) return std::make_shared<CHeadlessBackend>();
  const char* display = getenv("DISPLAY");
  if (display != nullptr && *display != 0) {
    if (auto backend = CX11Backend::Open()) return backend;
    fprintf(stderr, "%s: cannot open the display %s; it needs a display to show its windows\n",
            ProgramName().c_str(), display);
  } else {
    fprintf(stderr,
            "%s: needs a display to show its windows: DISPLAY is not set "
            "(%s=1 runs it without windows, for tests)\n",
            ProgramName().c_str(), UI_HEADLESS_VARIABLE);
  }
  fflush(stderr);
  std::exit(1);
}

}  // namespace DuiLib
