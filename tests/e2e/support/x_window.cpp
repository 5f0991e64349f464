/*
 * Finds windows by reading the X server's window tree with Xlib and acts on them by running
 * xdotool. Each query opens its own connection to the default display and lists the root's direct
 * children with their title, mapped state and on-screen frame. It then closes the connection, so
 * each answer is a snapshot. XWindow carries the window id as a decimal string, which xdotool and
 * SendCloseRequest both read back. Pointer actions first move the pointer into the window with
 * --sync and then press buttons where it stands.
 */
#include "x_window.h"

#include "run_program.h"
#include "wait_until.h"

#include <X11/Xlib.h>

#include <functional>
#include <vector>

namespace e2e {

namespace {

const char* const kXdotool = "/usr/bin/xdotool";

// A null output discards what xdotool prints; each run is bounded by timeoutMs, 30 s by default.
int Xdotool(const std::vector<std::string>& args, std::string* output, int timeoutMs = 30000) {
  std::vector<std::string> all{kXdotool};
  all.insert(all.end(), args.begin(), args.end());
  std::string ignored;
  return testsupport::RunProgram(all, output != nullptr ? output : &ignored, timeoutMs);
}

// The top-level windows of the display, read with Xlib: their titles come
// from _NET_WM_NAME (UTF-8), which xdotool's --name does not read.
struct ListedWindow {
  unsigned long id;
  std::string title;
  bool viewable;
  Box frame;
};

// Installed as the process-wide Xlib error handler; returning 0 lets an error about a window
// destroyed mid-listing pass without ending the test process.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }  // a window may go while we look

std::string WindowTitle(Display* display, Window window) {
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // Reads up to 4096 32-bit units of the title and accepts only an 8-bit UTF8_STRING value.
  if (XGetWindowProperty(display, window, netName, 0, 4096, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr && type == utf8 && format == 8) {
    title.assign(reinterpret_cast<char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  // Falls back to WM_NAME when _NET_WM_NAME is absent or empty.
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name != nullptr) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

std::vector<ListedWindow> ListWindows() {
  std::vector<ListedWindow> list;
  XSetErrorHandler(IgnoreXErrors);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return list;
  const Window root = DefaultRootWindow(display);
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // Only direct children of the root are listed, in the server's stacking order from bottom to
  // top.
  if (XQueryTree(display, root, &rootReturn, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
      int x = 0, y = 0;
      Window child = 0;
      // Gives the window's top-left corner on the root, so frames share the screenshots'
      // coordinates.
      XTranslateCoordinates(display, children[i], root, 0, 0, &x, &y, &child);
      list.push_back(ListedWindow{children[i], WindowTitle(display, children[i]),
                                  attributes.map_state == IsViewable,
                                  Box{x, y, x + attributes.width, y + attributes.height}});
    }
    if (children != nullptr) XFree(children);
  }
  XCloseDisplay(display);
  return list;
}

// The visible window of that title, when there is one.
bool FindShown(const std::string& title, XWindow* window) {
  for (const ListedWindow& listed : ListWindows()) {
    // The first match wins: of two shown windows with one title, the lowest in stacking order.
    if (!listed.viewable || listed.title != title) continue;
    window->id = std::to_string(listed.id);
    window->frame = listed.frame;
    return true;
  }
  return false;
}

}  // namespace

bool WindowFrame(const std::string& id, Box* frame) {
  for (const ListedWindow& listed : ListWindows()) {
    if (std::to_string(listed.id) != id) continue;
    *frame = listed.frame;
    // A window with zero width or height counts as not found, though *frame is still written.
    return frame->Width() > 0 && frame->Height() > 0;
  }
  return false;
}

bool WaitForWindow(const std::string& title, int timeoutMs, XWindow* window) {
  if (!WaitUntil([&] { return FindShown(title, window); }, timeoutMs)) return false;
  // A window is centred as it is shown: wait until it stands still.
  Box last = window->frame;
  return WaitUntil(
      [&] {
        const Box before = last;
        if (!WindowFrame(window->id, &last)) return false;
        return last.left == before.left && last.top == before.top && last.right == before.right &&
               last.bottom == before.bottom;
      },
      timeoutMs) &&
         WindowFrame(window->id, &window->frame);
}

bool WindowShown(const std::string& title) {
  XWindow ignored;
  return FindShown(title, &ignored);
}

int WindowsShown(const std::string& title) {
  int count = 0;
  for (const ListedWindow& listed : ListWindows())
    if (listed.viewable && listed.title == title) ++count;
  return count;
}

bool SendCloseRequest(const XWindow& window) {
  XSetErrorHandler(IgnoreXErrors);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XEvent event = {};
  event.xclient.type = ClientMessage;
  // The id string turned back into a window number; std::stoul throws on an id that is not a
  // number.
  event.xclient.window = std::stoul(window.id);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // The ICCCM close request, the message a window manager sends for the close button; whether the
  // window closes is up to the program.
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes only to the client that created the window.
  const Status sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  // Flushes the request before the connection is closed.
  XSync(display, False);
  XCloseDisplay(display);
  return sent != 0;
}

bool WaitForWindowGone(const std::string& title, int timeoutMs) {
  return WaitUntil([&] { return !WindowShown(title); }, timeoutMs);
}

bool PointIn(const XWindow& window, int x, int y) {
  // --sync makes xdotool wait until the pointer has arrived; x and y are relative to the window.
  return Xdotool({"mousemove", "--sync", "--window", window.id, std::to_string(x), std::to_string(y)}, nullptr) == 0;
}

bool ClickIn(const XWindow& window, int x, int y) {
  // Clicks button 1 only after the move succeeded.
  return PointIn(window, x, y) && Xdotool({"click", "1"}, nullptr) == 0;
}

bool DoubleClickIn(const XWindow& window, int x, int y, int delayMs) {
  return PointIn(window, x, y) &&
         Xdotool({"click", "--repeat", "2", "--delay", std::to_string(delayMs), "1"}, nullptr) == 0;
}

bool WheelIn(const XWindow& window, int x, int y, int notches, bool down) {
  return PointIn(window, x, y) &&
         Xdotool({"click", "--repeat", std::to_string(notches), "--delay", "30", down ? "5" : "4"}, nullptr) == 0;
}

bool DragIn(const XWindow& window, int x, int y, int dx, int dy) {
  // Presses button 1, moves the pointer by dx,dy from where it stands, then releases; once a step
  // fails, the later steps are not run.
  return PointIn(window, x, y) && Xdotool({"mousedown", "1"}, nullptr) == 0 &&
         Xdotool({"mousemove_relative", "--sync", "--", std::to_string(dx), std::to_string(dy)}, nullptr) == 0 &&
         Xdotool({"mouseup", "1"}, nullptr) == 0;
}

}  // namespace e2e
