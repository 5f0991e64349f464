#include "x_window.h"

#include "run_program.h"

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

namespace e2e {

namespace {

const char* const kXdotool = "/usr/bin/xdotool";

int Xdotool(const std::vector<std::string>& args, std::string* output, int timeoutMs = 30000) {
  std::vector<std::string> all{kXdotool};
  all.insert(all.end(), args.begin(), args.end());
  std::string ignored;
  return testsupport::RunProgram(all, output != nullptr ? output : &ignored, timeoutMs);
}

// xdotool takes --name as a regular expression: the title, quoted.
std::string ExactTitle(const std::string& title) {
  std::string pattern = "^";
  for (char c : title) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

}  // namespace

bool WindowFrame(const std::string& id, Box* frame) {
  std::string output;
  if (Xdotool({"getwindowgeometry", "--shell", id}, &output) != 0) return false;
  int x = 0, y = 0, width = 0, height = 0;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") x = value;
    if (key == "Y") y = value;
    if (key == "WIDTH") width = value;
    if (key == "HEIGHT") height = value;
  }
  *frame = Box{x, y, x + width, y + height};
  return width > 0 && height > 0;
}

bool WaitForWindow(const std::string& title, int timeoutMs, XWindow* window) {
  std::string output;
  if (Xdotool({"search", "--sync", "--onlyvisible", "--name", ExactTitle(title)}, &output, timeoutMs) != 0)
    return false;
  std::istringstream ids(output);
  std::string id;
  if (!(ids >> id)) return false;
  window->id = id;
  return WindowFrame(id, &window->frame);
}

bool WindowShown(const std::string& title) {
  std::string output;
  return Xdotool({"search", "--onlyvisible", "--name", ExactTitle(title)}, &output) == 0 &&
         output.find_first_of("0123456789") != std::string::npos;
}

bool WaitForWindowGone(const std::string& title, int timeoutMs) {
  // xdotool cannot wait for a window to go; ask again every 100 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (WindowShown(title)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

bool PointIn(const XWindow& window, int x, int y) {
  return Xdotool({"mousemove", "--sync", "--window", window.id, std::to_string(x), std::to_string(y)}, nullptr) == 0;
}

bool ClickIn(const XWindow& window, int x, int y) {
  return PointIn(window, x, y) && Xdotool({"click", "1"}, nullptr) == 0;
}

bool WheelIn(const XWindow& window, int x, int y, int notches, bool down) {
  return PointIn(window, x, y) &&
         Xdotool({"click", "--repeat", std::to_string(notches), "--delay", "30", down ? "5" : "4"}, nullptr) == 0;
}

bool DragIn(const XWindow& window, int x, int y, int dx, int dy) {
  return PointIn(window, x, y) && Xdotool({"mousedown", "1"}, nullptr) == 0 &&
         Xdotool({"mousemove_relative", "--sync", "--", std::to_string(dx), std::to_string(dy)}, nullptr) == 0 &&
         Xdotool({"mouseup", "1"}, nullptr) == 0;
}

}  // namespace e2e
