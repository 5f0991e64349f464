/*
 * Supports the drawing tests. It starts a private Xvfb server and reads its display number back
 * through a pipe, then points the X11 render backend at it. It also gives helpers that pump the
 * Win32 queue until X round trips settle, drive xdotool while messages keep being dispatched, and
 * grab window pixels into Shot values to compare with skin PNGs. A Shot stores pixels row by row
 * at y * width + x, and SameColour looks only at their low three bytes. SetUp must run before any
 * window opens, and TearDown drops the backend before deleting the server it draws on.
 */
#include "draw_fixture.h"

#include "host_text.h"
#include "path_map.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

using namespace DuiLib;

namespace drawtest {

namespace {

// The waiter thread posts this thread message when xdotool ends, with the wait status as wParam;
// the WM_APP range keeps it apart from system messages.
const UINT kXdotoolEnded = WM_APP + 0x3D1;

// Starts a program with no input or output. It gets SIGTERM when the test
// process dies, so a test killed by its time-out leaves no server behind.
pid_t Spawn(const std::vector<std::string>& args, int keepFd) {
  // execvp wants a null-terminated array of char pointers; these point into args, which stays
  // alive in the child's copy of memory until exec.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The parent's pid is taken before fork, so the child can tell whether the parent died before
  // the death signal was armed.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;  // the parent, or -1
  // The child: only async-signal-safe calls until exec.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // If the parent exited between fork and prctl, no SIGTERM would ever come; the child has been
  // reparented by then, so it quits instead.
  if (getppid() != parent) _exit(127);
  // Standard input and output go to /dev/null, while errors still reach the test's output; the
  // null descriptor is closed unless it is keepFd or already one of 0 to 2.
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    if (null != keepFd && null > 2) close(null);
  }
  // The program is looked up on PATH; 127 on failure is the shell's code for a command not found.
  execvp(argv[0], argv.data());
  _exit(127);
}

}  // namespace

XvfbDisplay::XvfbDisplay() {
  int fds[2];
  // Both ends get close-on-exec, so neither leaks into Xvfb or later children.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // Only the writing end goes to Xvfb, which writes its display number there.
  int writer = fcntl(fds[1], F_DUPFD, 3);
  close(fds[1]);
  // -displayfd makes Xvfb pick a free display and write its number and a newline to the fd;
  // -noreset keeps the server up after its last client leaves.
  pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(writer), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                "-noreset"},
               writer);
  // With the parent's writer closed, a dead Xvfb gives end of file on the read end instead of a
  // read that never returns.
  close(writer);
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Bytes '9', '9', '\n' make name_ ":99". If the spawn failed, Xvfb ended silently or 30 seconds
  // passed, name_ stays empty, and SetUp treats that as failure.
  while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd p = {fds[0], POLLIN, 0};
    // The one-second poll lets the deadline be checked even while Xvfb writes nothing.
    if (poll(&p, 1, 1000) <= 0) continue;
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    if (c == '\n') {
      name_ = ":" + number;
      break;
    }
    number += c;
  }
  close(fds[0]);
}

XvfbDisplay::~XvfbDisplay() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status;
  // Reaping the server keeps it from lingering as a zombie between tests.
  waitpid(pid_, &status, 0);
}

bool SameColour(uint32_t a, uint32_t b, int tolerance) {
  // Shifts 0, 8 and 16 compare blue, green and red. For example, 0xFF102030 and 0x00122130 match
  // at tolerance 2, since the differences are 0, -1 and -2 and alpha is ignored.
  for (int shift = 0; shift <= 16; shift += 8) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

int Shot::Count(const RECT& rc, uint32_t color, int tolerance) const {
  int n = 0;
  // The rectangle is clipped to the shot, so {-5, -5, 10, 10} looks at no more than 10 by 10
  // pixels.
  for (int y = std::max<LONG>(0, rc.top); y < std::min<LONG>(height, rc.bottom); ++y) {
    for (int x = std::max<LONG>(0, rc.left); x < std::min<LONG>(width, rc.right); ++x) {
      n += SameColour(At(x, y), color, tolerance) ? 1 : 0;
    }
  }
  return n;
}

int Shot::Colours(const RECT& rc) const {
  std::vector<uint32_t> seen;
  for (int y = std::max<LONG>(0, rc.top); y < std::min<LONG>(height, rc.bottom); ++y) {
    for (int x = std::max<LONG>(0, rc.left); x < std::min<LONG>(width, rc.right); ++x) {
      // Values are compared whole, alpha included, by a linear search, so the cost grows with area
      // times distinct colours.
      if (std::find(seen.begin(), seen.end(), At(x, y)) == seen.end()) seen.push_back(At(x, y));
    }
  }
  return static_cast<int>(seen.size());
}

void Shot::Save(const std::string& name) const {
  std::filesystem::path dir = std::filesystem::path(RAVLO_BUILD_DIR) / "screenshots" / "ui_draw";
  std::filesystem::create_directories(dir);
  // RGB24 ignores the top byte. Rows are copied one by one because cairo's stride can exceed width
  // * 4.
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  unsigned char* data = cairo_image_surface_get_data(image);
  int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < height; ++y) {
    memcpy(data + static_cast<size_t>(y) * stride, &pixels[static_cast<size_t>(y) * width],
           static_cast<size_t>(width) * 4);
  }
  // Cairo must be told its memory was written directly before it encodes it.
  cairo_surface_mark_dirty(image);
  cairo_surface_write_to_png(image, (dir / (name + ".png")).c_str());
  cairo_surface_destroy(image);
}

Shot SkinImage(const std::string& relativePath) {
  Shot shot;
  std::string path = std::string(RAVLO_SOURCE_DIR) + "/skin/" + relativePath;
  // On a missing or bad file the surface is in an error state, and the shot stays 0 by 0; the
  // error surface is still destroyed below.
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    shot.width = cairo_image_surface_get_width(image);
    shot.height = cairo_image_surface_get_height(image);
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < shot.height; ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
      shot.pixels.insert(shot.pixels.end(), row, row + shot.width);
    }
  }
  cairo_surface_destroy(image);
  return shot;
}

HWND DrawWindow::Open(int x, int y, HWND owner, DWORD style) {
  // The window is created hidden and moved first, so it first maps at x, y rather than jumping
  // there.
  HWND hwnd = Create(owner, skin_file_.c_str(), style & ~WS_VISIBLE, 0);
  if (hwnd == nullptr) return nullptr;
  ::SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(true);
  return hwnd;
}

void DrawWindow::Notify(TNotifyUI& msg) {
  std::wstring sender = msg.pSender != nullptr ? msg.pSender->GetName().str() : L"";
  // A note reads like "click ButtonYes"; with no sender it ends in a bare space.
  notes.push_back(msg.sType.str() + L" " + sender);
  if (on_notify) on_notify(*this, msg);
}

bool DrawWindow::Saw(const std::wstring& note) const {
  return std::find(notes.begin(), notes.end(), note) != notes.end();
}

bool DrawWindow::Inited() const {
  return std::any_of(notes.begin(), notes.end(), [](const std::wstring& n) { return n.rfind(L"windowinit ", 0) == 0; });
}

void DrawingTest::SetUp() {
  MachineRootTest::SetUp();
  DriveC();
  xvfb_ = new XvfbDisplay;
  ASSERT_FALSE(xvfb_->Name().empty()) << "Xvfb did not start";
  ::setenv("DISPLAY", xvfb_->Name().c_str(), 1);
  ::unsetenv("WIN32_UI_HEADLESS");
  BeforeBackend(xvfb_->Name());
  if (HasFatalFailure()) return;
  backend_ = dynamic_cast<CX11Backend*>(&GetRenderBackend());
  ASSERT_NE(backend_, nullptr);
  ASSERT_TRUE(IsDisplayBackend());
  std::filesystem::path zip(RAVLO_INSTALL_SKIN_ZIP);
  CPaintManagerUI::SetResourcePath(win32::WindowsPathOfHost(zip.parent_path().string()).c_str());
  CPaintManagerUI::SetResourceZip(L"skin.zip");
}

void DrawingTest::TearDown() {
  // The backend goes while its display is still there.
  if (backend_ != nullptr) backend_->LeaveThreadWait();
  SetRenderBackend(nullptr);
  backend_ = nullptr;
  delete xvfb_;
  xvfb_ = nullptr;
  MachineRootTest::TearDown();
}

void DrawingTest::UseUpdateSkin() {
  std::filesystem::path zip(RAVLO_UPDATE_SKIN_ZIP);
  CPaintManagerUI::SetResourcePath(win32::WindowsPathOfHost(zip.parent_path().string()).c_str());
}

void DrawingTest::Settle() {
  // Two quiet rounds: what one round's messages asked of the X server has
  // come back as events and been handled.
  for (int quiet = 0; quiet < 2;) {
    backend_->Sync();
    MSG msg;
    bool any = false;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      any = true;
      if (!CPaintManagerUI::TranslateMessage(&msg)) ::DispatchMessageW(&msg);
    }
    // Any message resets the count, so Settle returns only after two empty rounds in a row and
    // keeps going while messages keep coming.
    quiet = any ? 0 : quiet + 1;
  }
}

bool DrawingTest::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // WM_TIMER every 20 ms wakes WaitMessage, so done and the deadline are checked even when no
  // window message arrives.
  UINT_PTR tick = ::SetTimer(nullptr, 0, 20, nullptr);  // wakes the wait to look again
  bool ok = false;
  for (;;) {
    Settle();
    if (done()) {
      ok = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) break;
    ::WaitMessage();
  }
  ::KillTimer(nullptr, tick);
  return ok;
}

bool DrawingTest::Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> command = {"xdotool"};
  command.insert(command.end(), args.begin(), args.end());
  pid_t pid = Spawn(command, -1);
  if (pid <= 0) return false;
  DWORD self = ::GetCurrentThreadId();
  // waitpid blocks in a separate thread, so this thread keeps dispatching and the windows handle
  // the X events that xdotool causes.
  std::thread waiter([pid, self] {
    int status = 0;
    waitpid(pid, &status, 0);
    ::PostThreadMessageW(self, kXdotoolEnded, static_cast<WPARAM>(status), 0);
  });
  int status = -1;
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // A null hwnd marks a thread message, as opposed to a window's.
    if (msg.hwnd == nullptr && msg.message == kXdotoolEnded) {
      status = static_cast<int>(msg.wParam);
      break;
    }
    if (!CPaintManagerUI::TranslateMessage(&msg)) ::DispatchMessageW(&msg);
  }
  waiter.join();
  Settle();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> DrawingTest::MoveTo(HWND hwnd, int x, int y) {
  return {"mousemove", "--window", std::to_string(backend_->XWindowOf(hwnd)), std::to_string(x), std::to_string(y)};
}

std::vector<std::string> DrawingTest::MoveTo(HWND hwnd, CControlUI* control) {
  const RECT& rc = control->GetPos();
  // The control's centre: {10, 20, 130, 56} gives (70, 38), relative to the window.
  return MoveTo(hwnd, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

Shot DrawingTest::Capture(HWND hwnd) {
  Settle();
  Shot shot;
  Display* display = backend_->GetDisplay();
  // A null hwnd captures the whole root window, that is, the screen.
  Window xid = hwnd == nullptr ? DefaultRootWindow(display) : backend_->XWindowOf(hwnd);
  XWindowAttributes attrs;
  if (xid == 0 || !XGetWindowAttributes(display, xid, &attrs)) return shot;
  XImage* image = XGetImage(display, xid, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
  if (image == nullptr) return shot;
  shot.width = attrs.width;
  shot.height = attrs.height;
  shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      // The top byte is forced to FF so captured pixels equal opaque skin pixels read by
      // SkinImage.
      shot.pixels[static_cast<size_t>(y) * shot.width + x] = static_cast<uint32_t>(XGetPixel(image, x, y)) | 0xFF000000u;
    }
  }
  XDestroyImage(image);
  return shot;
}

RECT DrawingTest::XGeometry(HWND hwnd) {
  Settle();
  Display* display = backend_->GetDisplay();
  Window xid = backend_->XWindowOf(hwnd);
  XWindowAttributes attrs;
  if (xid == 0 || !XGetWindowAttributes(display, xid, &attrs)) return RECT{0, 0, 0, 0};
  int x = 0, y = 0;
  Window child;
  // attrs gives a position relative to the parent, which may be a window-manager frame, so the
  // origin is translated to root coordinates.
  XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return RECT{x, y, x + attrs.width, y + attrs.height};
}


bool DrawingTest::SendCloseRequest(HWND hwnd) {
  Settle();
  Window xid = backend_->XWindowOf(hwnd);
  if (xid == 0) return false;
  // A second connection sends WM_DELETE_WINDOW the way a window manager would; XSync flushes it
  // before that connection closes, and Settle lets the window handle it.
  Display* other = XOpenDisplay(xvfb_->Name().c_str());
  if (other == nullptr) return false;
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(other, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  bool sent = XSendEvent(other, xid, False, NoEventMask, &event) != 0;
  XSync(other, False);
  XCloseDisplay(other);
  Settle();
  return sent;
}

}  // namespace drawtest
