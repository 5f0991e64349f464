// The choice of the backend, and what the Win32 layer tells the display:
// no display and no switch ends the program with a message; the switch
// keeps windows headless even with a display; minimise, topmost, Z order
// and the icon act on the X windows.
#include "draw_fixture.h"

#include "host_text.h"
#include "path_map.h"
#include "run_program.h"
#include "ui_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace DuiLib;
using drawtest::DrawWindow;

namespace {

// Runs the backend choice in a child process with the given environment;
// gives its exit code and what it wrote to its error output.
int ChooseInChild(const char* display, const char* headless, std::string* errors) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    if (display) setenv("DISPLAY", display, 1); else unsetenv("DISPLAY");
    if (headless) setenv("WIN32_UI_HEADLESS", headless, 1); else unsetenv("WIN32_UI_HEADLESS");
    auto backend = ChooseRenderBackend();
    _exit(backend->IsDisplay() ? 10 : 20);
  }
  close(fds[1]);
  char buffer[512];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) errors->append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DisplaySwitchTest, WithoutDisplayOrSwitchTheProgramSaysSoAndEnds) {
  struct Case {
    const char* display;
    const char* headless;
    int code;
    const char* says;
  } cases[] = {
      {nullptr, nullptr, 1, "needs a display"},
      {"", "0", 1, "needs a display"},
      {nullptr, "1", 20, ""},
      {":99999", "1", 20, ""},  // the switch wins over a display
      {":99999", nullptr, 1, "cannot open the display :99999"},
  };
  for (const Case& c : cases) {
    std::string errors;
    EXPECT_EQ(ChooseInChild(c.display, c.headless, &errors), c.code) << errors;
    EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
    if (c.code == 1) {
      EXPECT_NE(errors.find("ui_draw_tests"), std::string::npos) << errors;  // the program's name
    }
  }
}

class DisplayStateTest : public drawtest::DrawingTest {
 protected:
  // Runs the windowed test program over the installer's skin; gives its
  // exit code (-1: it did not end by itself) and its output.
  int RunProbe(std::string* output) {
    std::filesystem::path zip(RAVLO_INSTALL_SKIN_ZIP);
    std::string skin = win32::HostUtf8(win32::WindowsPathOfHost(zip.parent_path().string()));
    int status = testsupport::RunProgram({RAVLO_DRAW_PROBE, skin}, output, 60000, true);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 protected:
  bool Viewable(HWND hwnd) {
    Settle();
    XWindowAttributes attrs;
    return XGetWindowAttributes(Backend().GetDisplay(), Backend().XWindowOf(hwnd), &attrs) &&
           attrs.map_state == IsViewable;
  }
  // Our X windows bottom to top, as the server stacks them.
  std::vector<unsigned long> Stacking() {
    Settle();
    Display* display = Backend().GetDisplay();
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    std::vector<unsigned long> order;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
      order.assign(children, children + count);
      XFree(children);
    }
    return order;
  }
  int StackIndex(HWND hwnd) {
    auto order = Stacking();
    auto it = std::find(order.begin(), order.end(), Backend().XWindowOf(hwnd));
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
  }
  // A property of the window's X window: its items (format 32 items are
  // longs in Xlib) and, for text, its bytes.
  std::vector<long> Property(HWND hwnd, const char* name, Atom type, std::string* bytes = nullptr) {
    Settle();
    Display* display = Backend().GetDisplay();
    Atom actual;
    int format = 0;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, Backend().XWindowOf(hwnd), XInternAtom(display, name, False), 0, 1 << 20, False,
                           type, &actual, &format, &count, &after, &data) == Success &&
        data != nullptr) {
      if (format == 32) values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
      if (bytes != nullptr && format == 8) bytes->assign(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
    return values;
  }
};

TEST_F(DisplayStateTest, AProgramOpensItsWindowOnTheDisplayOrSaysItNeedsOne) {
  std::string output;
  EXPECT_EQ(RunProbe(&output), 0) << output;
  EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
  // Its window was on the machine and is gone with it.
  EXPECT_EQ(::FindWindowW(nullptr, L"绘制探针"), nullptr);

  std::string display = getenv("DISPLAY");
  unsetenv("DISPLAY");
  output.clear();
  EXPECT_EQ(RunProbe(&output), 1) << output;
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_NE(output.find("ui_draw_probe: needs a display"), std::string::npos) << output;
}

TEST_F(DisplayStateTest, ShowMinimiseRestoreHideActOnTheXWindow) {
  DrawWindow w(L"MxMessageWnd.xml");
  HWND hwnd = w.Open(100, 100);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_TRUE(Viewable(hwnd));
  // No system frame: the window manager is asked for no decorations.
  std::vector<long> motif = Property(hwnd, "_MOTIF_WM_HINTS", AnyPropertyType);
  ASSERT_EQ(motif.size(), 5u);
  EXPECT_EQ(motif[2], 0);
  ::ShowWindow(hwnd, SW_MINIMIZE);
  EXPECT_FALSE(Viewable(hwnd));
  ::ShowWindow(hwnd, SW_RESTORE);
  EXPECT_TRUE(Viewable(hwnd));
  // Centred on the display's screen (Xvfb's 1280 x 1024 here).
  EXPECT_EQ(::GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(::GetSystemMetrics(SM_CYSCREEN), 1024);
  w.CenterWindow();
  RECT geometry = XGeometry(hwnd);
  EXPECT_EQ(geometry.left, (1280 - 500) / 2);
  EXPECT_EQ(geometry.top, (1024 - 250) / 2);
  ::SetWindowTextW(hwnd, L"Vantorix 提示");
  std::string title;
  Property(hwnd, "_NET_WM_NAME", XInternAtom(Backend().GetDisplay(), "UTF8_STRING", False), &title);
  EXPECT_EQ(title, "Vantorix 提示");
  // Tools find it by its title, as the end-to-end tests do.
  std::string found;
  EXPECT_EQ(testsupport::RunProgram({"/usr/bin/xdotool", "search", "--name", "Vantorix 提示"}, &found, 30000), 0);
  EXPECT_EQ(found, std::to_string(Backend().XWindowOf(hwnd)) + "\n");
  w.ShowWindow(false);
  EXPECT_FALSE(Viewable(hwnd));
}

TEST_F(DisplayStateTest, ZOrderTopmostAndForegroundRestackTheXWindows) {
  DrawWindow a(L"MxMessageWnd.xml"), b(L"MxMessageWnd.xml");
  HWND ha = a.Open(100, 100), hb = b.Open(200, 200);
  ASSERT_NE(ha, nullptr);
  ASSERT_NE(hb, nullptr);
  EXPECT_GT(StackIndex(hb), StackIndex(ha));  // the newer one shows on top
  ::SetForegroundWindow(ha);
  EXPECT_GT(StackIndex(ha), StackIndex(hb));
  // Topmost: asked of the window manager, and first in the machine's order.
  ::SetWindowPos(hb, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_GT(StackIndex(hb), StackIndex(ha));
  std::vector<long> state = Property(hb, "_NET_WM_STATE", XA_ATOM);
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(static_cast<Atom>(state[0]), XInternAtom(Backend().GetDisplay(), "_NET_WM_STATE_ABOVE", False));
  ::SetForegroundWindow(ha);  // a normal window stays below a topmost one
  EXPECT_GT(StackIndex(hb), StackIndex(ha));
}

TEST_F(DisplayStateTest, ForegroundAskedByAnotherProcessRaisesTheXWindow) {
  DrawWindow a(L"MxMessageWnd.xml"), b(L"MxMessageWnd.xml");
  HWND ha = a.Open(100, 100), hb = b.Open(200, 200);
  ASSERT_NE(ha, nullptr);
  ASSERT_NE(hb, nullptr);
  ASSERT_GT(StackIndex(hb), StackIndex(ha));
  // Another process (as a second installer does) brings `a` forward.
  // The child leaves the parent's X connection alone.
  pid_t pid = fork();
  if (pid == 0) {
    win32::SetWindowHost(nullptr);
    _exit(::SetForegroundWindow(ha) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(::GetForegroundWindow(), ha);
  EXPECT_TRUE(PumpUntil([&] { return StackIndex(ha) > StackIndex(hb); }));
}

TEST_F(DisplayStateTest, SetIconShowsThePngBesideTheProgram) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  std::string icon = std::string(self, static_cast<size_t>(n)) + ".png";
  std::filesystem::copy_file(std::string(RAVLO_SOURCE_DIR) + "/skin/install/check_on.png", icon,
                             std::filesystem::copy_options::overwrite_existing);
  DrawWindow w(L"MxMessageWnd.xml");
  HWND hwnd = w.Open(100, 100);
  w.SetIcon(108);
  std::filesystem::remove(icon);
  std::vector<long> pixels = Property(hwnd, "_NET_WM_ICON", XA_CARDINAL);
  ASSERT_EQ(pixels.size(), 2u + 16 * 16);
  EXPECT_EQ(pixels[0], 16);
  EXPECT_EQ(pixels[1], 16);
  drawtest::Shot image = drawtest::SkinImage("install/check_on.png");
  EXPECT_EQ(static_cast<uint32_t>(pixels[2 + 8 * 16 + 3]) | 0xFF000000u, image.At(3, 8));
}

}  // namespace
