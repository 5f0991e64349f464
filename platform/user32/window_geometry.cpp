// Show state, position and size, Z order and relations, foreground, focus
// and capture, painting state and the screen.
#include <algorithm>

#include "machine.h"
#include "win32_error.h"
#include "win32_kernel.h"
#include "win32_window.h"
#include "window_host.h"
#include "window_store.h"
#include "window_table.h"

using win32::Window;

namespace {

// Handle returned by GetDesktopWindow; it has no table entry, so ScreenRect, GetWindow and
// GetAncestor answer it specially.
const HWND kDesktop = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010));

// Returns FALSE; functions returning HWND use it as Invalid(), nullptr.
BOOL Invalid() {
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

std::pair<int, int> ScreenSize() {
  // The machine settings win when both sides are positive, then the window host's reported size,
  // then 1920 by 1080; a zero or negative dimension from a source falls through to the next.
  auto settings = win32::CurrentMachineSettings();
  if (settings.screen && settings.screen->first > 0 && settings.screen->second > 0) {
    return *settings.screen;
  }
  int width = 0, height = 0;
  win32::WindowHost* host = win32::GetWindowHost();
  if (host && host->ScreenSize(&width, &height) && width > 0 && height > 0) return {width, height};
  return {1920, 1080};
}

// The area a window fills when maximised: the screen, or its parent's client area.
RECT MaximizedRectLocked(const Window& w) {
  // A maximised child fills its parent's client area from 0,0, so a 400 by 300 parent gives {0, 0,
  // 400, 300}; a top-level window, or a child whose parent is gone, fills the screen.
  if (w.IsChild()) {
    if (const Window* parent = win32::FindWindowLocked(w.parent)) {
      return RECT{0, 0, parent->Width(), parent->Height()};
    }
  }
  auto screen = ScreenSize();
  return RECT{0, 0, screen.first, screen.second};
}

// Makes a top-level window the active and foreground one; with raise, also
// the top of its band of the Z order.
void Activate(HWND hwnd, bool raise) {
  // The store's Z order and foreground change first; the local active field changes only for a
  // window of the calling thread, and listeners are then told the stacking changed.
  if (raise) win32::window_store::Place(hwnd, HWND_TOP);
  win32::window_store::SetForeground(hwnd);
  {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    Window* w = win32::FindWindowLocked(hwnd);
    if (w && w->threadId == GetCurrentThreadId()) w->queue->active = hwnd;
  }
  win32::NotifyStackingChanged();
}

// Screen rectangle of any window of the machine.
bool ScreenRect(HWND hwnd, RECT* rect) {
  if (hwnd == kDesktop) {
    auto screen = ScreenSize();
    *rect = RECT{0, 0, screen.first, screen.second};
    return true;
  }
  // Own windows: origin from ClientOriginLocked plus the window's width and height. Other
  // processes' windows: the rect in their record.
  if (win32::IsOwnHandle(hwnd)) {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    Window* w = win32::FindWindowLocked(hwnd);
    if (!w) return Invalid();
    POINT origin = win32::ClientOriginLocked(*w);
    *rect = RECT{origin.x, origin.y, origin.x + w->Width(), origin.y + w->Height()};
    return true;
  }
  auto record = win32::window_store::Load(hwnd);
  if (!record) return Invalid();
  *rect = record->rect;
  return true;
}

void Invalidate(HWND hwnd) {
  std::lock_guard<std::mutex> guard(win32::WindowsLock());
  // Marks the whole window dirty with erase requested; unknown handles are ignored.
  if (Window* w = win32::FindWindowLocked(hwnd)) win32::InvalidateLocked(*w, nullptr, true);
}

}  // namespace

BOOL ShowWindow(HWND hwnd, int cmdShow) {
  bool wasVisible, visible, activate = false, topLevel;
  int sizeType = -1;
  bool moved = false;
  RECT rect;
  {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    // Only windows of this process can be shown or hidden.
    Window* w = win32::IsOwnHandle(hwnd) ? win32::FindWindowLocked(hwnd) : nullptr;
    if (!w) return Invalid();
    topLevel = !w->IsChild();
    wasVisible = (w->style & WS_VISIBLE) != 0;
    bool wasMin = (w->style & WS_MINIMIZE) != 0, wasMax = (w->style & WS_MAXIMIZE) != 0;
    bool min = wasMin, max = wasMax;
    visible = true;
    // SW_SHOWNORMAL, SW_RESTORE, SW_SHOWDEFAULT and SW_SHOWNOACTIVATE clear both min and max; the
    // minimise commands set min; SW_SHOWMAXIMIZED sets max; SW_SHOW and SW_SHOWNA keep the current
    // state. Only SW_SHOWNORMAL, SW_RESTORE, SW_SHOWDEFAULT, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED
    // and SW_SHOW activate; SW_HIDE only hides and keeps min and max.
    switch (cmdShow) {
      case SW_HIDE:
        visible = false;
        break;
      case SW_SHOWNORMAL:
      case SW_RESTORE:
      case SW_SHOWDEFAULT:
        min = max = false;
        activate = true;
        break;
      case SW_SHOWNOACTIVATE:
        min = max = false;
        break;
      case SW_SHOWMINIMIZED:
        min = true;
        max = false;
        activate = true;
        break;
      case SW_MINIMIZE:
      case SW_SHOWMINNOACTIVE:
      case SW_FORCEMINIMIZE:
        min = true;
        max = false;
        break;
      case SW_SHOWMAXIMIZED:
        min = false;
        max = true;
        activate = true;
        break;
      case SW_SHOW:
        activate = true;
        break;
      case SW_SHOWNA:
        break;
      default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECT before = w->rect;
    // The normal rect is saved only when leaving the normal state, so going from minimised to
    // maximised keeps the rect from before the first change. Minimising leaves rect as is,
    // maximising replaces it, restoring puts the saved one back.
    if (!wasMin && !wasMax && (min || max)) w->restoreRect = w->rect;
    if (max && !wasMax) w->rect = MaximizedRectLocked(*w);
    if (!min && !max && (wasMin || wasMax)) w->rect = w->restoreRect;
    moved = before.left != w->rect.left || before.top != w->rect.top;
    // Example: a normal window at {10, 10, 110, 60} given SW_SHOWMAXIMIZED on a 1920 by 1080
    // screen saves that rect, becomes {0, 0, 1920, 1080}, and gets WM_MOVE (0, 0) and WM_SIZE
    // SIZE_MAXIMIZED 1920 by 1080.
    if (min != wasMin || max != wasMax) {
      sizeType = min ? SIZE_MINIMIZED : max ? SIZE_MAXIMIZED : SIZE_RESTORED;
    }
    // Only the three show bits change; every other style bit is kept.
    w->style = (w->style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE)) |
               (visible ? WS_VISIBLE : 0) | (min ? WS_MINIMIZE : 0) | (max ? WS_MAXIMIZE : 0);
    rect = w->rect;
  }
  // Messages are sent after the lock is released because each runs a window procedure that may
  // call back into functions taking the same lock.
  if (visible != wasVisible) SendMessageW(hwnd, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
  if (moved) SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
  if (sizeType >= 0) {
    // A minimised window reports a zero size.
    LPARAM size = sizeType == SIZE_MINIMIZED
                      ? 0
                      : MAKELPARAM(rect.right - rect.left, rect.bottom - rect.top);
    SendMessageW(hwnd, WM_SIZE, static_cast<WPARAM>(sizeType), size);
  }
  // A repaint is requested when the window appears or its show state changes.
  if (visible && (!wasVisible || sizeType >= 0)) Invalidate(hwnd);
  // Only top-level windows are republished and activated; activation here also raises the window
  // to the top of its band.
  if (topLevel) {
    win32::PublishWindow(hwnd);
    if (activate && visible) Activate(hwnd, true);
  }
  // The previous visibility is returned, not success.
  return wasVisible ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  bool topLevel, moved, resized, shown = false, maximized;
  RECT rect;
  {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    Window* w = win32::IsOwnHandle(hwnd) ? win32::FindWindowLocked(hwnd) : nullptr;
    if (!w) return Invalid();
    topLevel = !w->IsChild();
    RECT old = w->rect;
    RECT r = old;
    // With SWP_NOMOVE the position is kept; without SWP_NOSIZE the size comes from cx and cy,
    // negative values becoming 0. Example: old {10, 10, 110, 60}, x 50, y 40 and SWP_NOSIZE give
    // {50, 40, 150, 90}, moved true, resized false.
    if (!(flags & SWP_NOMOVE)) {
      r = RECT{x, y, x + w->Width(), y + w->Height()};
    }
    if (!(flags & SWP_NOSIZE)) {
      r.right = r.left + std::max(cx, 0);
      r.bottom = r.top + std::max(cy, 0);
    }
    moved = r.left != old.left || r.top != old.top;
    resized = (r.right - r.left) != (old.right - old.left) ||
              (r.bottom - r.top) != (old.bottom - old.top);
    w->rect = r;
    // The restore rect follows only in the normal state, so moving a maximised window does not
    // change where it restores to.
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->restoreRect = r;
    if ((flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
      w->style |= WS_VISIBLE;
      shown = true;
    }
    // Hiding is applied after showing, so with both flags the window ends hidden while shown may
    // still be true.
    if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    // A child is re-ordered among its siblings: HWND_BOTTOM puts it last, a sibling handle puts it
    // right after that sibling, and anything else, HWND_TOP and HWND_TOPMOST included, puts it
    // first.
    if (!topLevel && !(flags & SWP_NOZORDER)) {
      if (Window* parent = win32::FindWindowLocked(w->parent)) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
        auto after = std::find(siblings.begin(), siblings.end(), insertAfter);
        if (insertAfter == HWND_BOTTOM) {
          siblings.push_back(hwnd);
        } else if (after != siblings.end()) {
          siblings.insert(after + 1, hwnd);
        } else {
          siblings.insert(siblings.begin(), hwnd);
        }
      }
    }
    maximized = (w->style & WS_MAXIMIZE) != 0;
    rect = w->rect;
  }
  if (topLevel && !(flags & SWP_NOZORDER)) {
    // The store decides top-level stacking and reports whether the window now sits in the topmost
    // band; WS_EX_TOPMOST is mirrored from that answer.
    bool topmost = win32::window_store::Place(hwnd, insertAfter);
    {
      std::lock_guard<std::mutex> guard(win32::WindowsLock());
      if (Window* w = win32::FindWindowLocked(hwnd)) {
        w->exStyle = topmost ? (w->exStyle | WS_EX_TOPMOST) : (w->exStyle & ~WS_EX_TOPMOST);
      }
    }
    win32::NotifyStackingChanged();
  }
  if (moved) SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
  if (resized) {
    SendMessageW(hwnd, WM_SIZE, maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MAKELPARAM(rect.right - rect.left, rect.bottom - rect.top));
  }
  // Repaint only when the size changed or the window was just shown, unless SWP_NOREDRAW is given.
  if ((resized || shown) && !(flags & SWP_NOREDRAW)) Invalidate(hwnd);
  if (topLevel) {
    win32::PublishWindow(hwnd);
    // Activation does not raise again, since any Z order change was already made above.
    if (!(flags & SWP_NOACTIVATE) && IsWindowVisible(hwnd)) Activate(hwnd, false);
  }
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // Never changes Z order or activation; repaint FALSE maps to SWP_NOREDRAW.
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW);
  return SetWindowPos(hwnd, nullptr, x, y, width, height, flags);
}

BOOL BringWindowToTop(HWND hwnd) {
  // Keeps position and size but, lacking SWP_NOACTIVATE, also activates a visible top-level
  // window.
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  RECT r;
  if (!rect || !ScreenRect(hwnd, &r)) return FALSE;
  *rect = r;
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  RECT r;
  if (!rect || !ScreenRect(hwnd, &r)) return FALSE;
  *rect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  RECT r;
  if (!point || !ScreenRect(hwnd, &r)) return FALSE;
  // Client and window origin coincide, so conversion is a plain shift by the window's screen
  // position.
  point->x += r.left;
  point->y += r.top;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  RECT r;
  if (!point || !ScreenRect(hwnd, &r)) return FALSE;
  point->x -= r.left;
  point->y -= r.top;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  // A null handle means the screen, at offset 0. Example: from at screen (100, 50) and to at (30,
  // 20) give dx 70 and dy 30; each point shifts by that and the result packs it as MAKELONG(70,
  // 30).
  RECT a{0, 0, 0, 0}, b{0, 0, 0, 0};
  if (from && !ScreenRect(from, &a)) return 0;
  if (to && !ScreenRect(to, &b)) return 0;
  LONG dx = a.left - b.left, dy = a.top - b.top;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // The error is cleared so that a 0 result from equal origins can be told apart from failure.
  SetLastError(ERROR_SUCCESS);
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

HWND GetDesktopWindow() { return kDesktop; }

HWND GetWindow(HWND hwnd, UINT cmd) {
  if (hwnd == kDesktop) {
    // For the desktop, GW_CHILD returns the top of the machine-wide Z order; other commands return
    // null.
    if (cmd != GW_CHILD) return nullptr;
    auto order = win32::window_store::ZOrder();
    return order.empty() ? nullptr : order.front();
  }
  bool own = win32::IsOwnHandle(hwnd);
  if (own && cmd == GW_ENABLEDPOPUP) {
    if (!win32::FindWindowShared(hwnd)) return Invalid(), nullptr;
    // Searches the Z order from the top for a visible, enabled window of this process owned by
    // hwnd, and returns hwnd itself when there is none.
    for (HWND other : win32::window_store::ZOrder()) {
      if (other != hwnd && win32::IsOwnHandle(other) && GetWindow(other, GW_OWNER) == hwnd &&
          IsWindowVisible(other) && IsWindowEnabled(other)) {
        return other;
      }
    }
    return hwnd;
  }
  if (own) {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    Window* w = win32::FindWindowLocked(hwnd);
    if (!w) return Invalid(), nullptr;
    // GW_CHILD gives the top child; GW_OWNER is null for a child.
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (cmd == GW_OWNER) return w->IsChild() ? nullptr : w->parent;
    // A child is ordered within its parent's children, first being top. Top-level windows of this
    // process fall through to the machine-wide order below.
    if (w->IsChild()) {
      Window* parent = win32::FindWindowLocked(w->parent);
      if (!parent) return nullptr;
      const auto& siblings = parent->children;
      auto it = std::find(siblings.begin(), siblings.end(), hwnd);
      if (it == siblings.end()) return nullptr;
      switch (cmd) {
        case GW_HWNDFIRST:
          return siblings.front();
        case GW_HWNDLAST:
          return siblings.back();
        case GW_HWNDNEXT:
          return it + 1 == siblings.end() ? nullptr : *(it + 1);
        case GW_HWNDPREV:
          return it == siblings.begin() ? nullptr : *(it - 1);
        default:
          return nullptr;
      }
    }
  } else if (!win32::window_store::Load(hwnd)) {
    return Invalid(), nullptr;
  } else if (cmd == GW_CHILD || cmd == GW_OWNER) {
    return nullptr;  // children and owners of other processes are not published
  }
  // Top-level order, for own and other processes' windows alike, comes from window_store; a handle
  // absent from it yields null.
  auto order = win32::window_store::ZOrder();
  auto it = std::find(order.begin(), order.end(), hwnd);
  if (it == order.end()) return nullptr;
  switch (cmd) {
    case GW_HWNDFIRST:
      return order.front();
    case GW_HWNDLAST:
      return order.back();
    case GW_HWNDNEXT:
      return it + 1 == order.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return it == order.begin() ? nullptr : *(it - 1);
    default:
      return nullptr;
  }
}

HWND GetParent(HWND hwnd) {
  std::lock_guard<std::mutex> guard(win32::WindowsLock());
  Window* w = win32::FindWindowLocked(hwnd);
  if (!w) return nullptr;
  if (w->IsChild()) return w->parent;
  // A top-level window reports its owner as parent only when it has WS_POPUP.
  return (w->style & WS_POPUP) ? w->parent : nullptr;
}

HWND SetParent(HWND hwnd, HWND newParent) {
  std::lock_guard<std::mutex> guard(win32::WindowsLock());
  Window* w = win32::FindWindowLocked(hwnd);
  if (!w) return Invalid(), nullptr;
  // Only a child can move, and only to a window of this process that is neither the child itself
  // nor one of its descendants, either of which would make a cycle.
  if (!w->IsChild() || !newParent) {
    SetLastError(ERROR_INVALID_PARAMETER);  // only children move between parents here
    return nullptr;
  }
  Window* target = win32::FindWindowLocked(newParent);
  if (!target || newParent == hwnd || win32::IsDescendantLocked(hwnd, newParent)) {
    return Invalid(), nullptr;
  }
  HWND old = w->parent;
  if (Window* parent = win32::FindWindowLocked(old)) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
  }
  // The child goes to the top of its new siblings; its rect is not changed and no messages are
  // sent.
  target->children.insert(target->children.begin(), hwnd);
  w->parent = newParent;
  return old;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  if (!IsWindow(hwnd) || hwnd == kDesktop) return nullptr;
  // For another process's window only top-level relations are known: its parent is the desktop and
  // it is its own root.
  if (!win32::IsOwnHandle(hwnd)) return flags == GA_PARENT ? kDesktop : hwnd;
  std::lock_guard<std::mutex> guard(win32::WindowsLock());
  Window* w = win32::FindWindowLocked(hwnd);
  if (!w) return nullptr;
  if (flags == GA_PARENT) return w->IsChild() ? w->parent : kDesktop;
  // GA_ROOT climbs the parent links of children to the top-level window; GA_ROOTOWNER then also
  // follows owner links to the last owner found in this process. A link to a missing window stops
  // the climb there.
  while (w->IsChild()) {
    Window* parent = win32::FindWindowLocked(w->parent);
    if (!parent) break;
    w = parent;
  }
  if (flags == GA_ROOTOWNER) {
    while (w->parent) {
      Window* owner = win32::FindWindowLocked(w->parent);
      if (!owner) break;
      w = owner;
    }
  }
  return w->hwnd;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  wchar_t buffer[512];
  // Searches top-level windows from the top of the Z order, a null argument matching anything.
  // Class names are read into 512 characters, so a longer name is cut short and does not match.
  for (HWND hwnd : win32::window_store::ZOrder()) {
    if (className) {
      if (!GetClassNameW(hwnd, buffer, 512) || std::wstring(buffer) != className) continue;
    }
    if (windowName) {
      int length = GetWindowTextLengthW(hwnd);
      // The title is read at its exact length plus the terminator, then trimmed back, so the whole
      // title is compared.
      std::wstring title(static_cast<size_t>(length) + 1, L'\0');
      GetWindowTextW(hwnd, &title[0], length + 1);
      title.resize(static_cast<size_t>(length));
      if (title != windowName) continue;
    }
    return hwnd;
  }
  return nullptr;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  for (HWND hwnd : win32::window_store::ZOrder()) {
    // TRUE is returned even when the callback stops the walk early.
    if (!proc(hwnd, lParam)) break;
  }
  return TRUE;
}

BOOL SetForegroundWindow(HWND hwnd) {
  // Works on the root of hwnd, so passing a child brings its top-level window forward.
  HWND root = GetAncestor(hwnd, GA_ROOT);
  if (!root) return Invalid();
  win32::window_store::Place(root, HWND_TOP);
  win32::window_store::SetForeground(root);
  // The owner of another process's window raises it on its display.
  if (!win32::IsOwnHandle(root)) PostMessageW(root, win32::kStackingChangedMessage, 0, 0);
  win32::NotifyStackingChanged();
  return TRUE;
}

HWND GetForegroundWindow() { return win32::window_store::Foreground(); }

HWND SetActiveWindow(HWND hwnd) {
  auto queue = win32::CurrentQueue();
  // Only the calling queue's active field changes: no activation messages are sent, null clears
  // it, and the previous value is returned even if that window is gone.
  HWND previous = queue->active;
  if (hwnd && !win32::FindWindowShared(hwnd)) return Invalid(), nullptr;
  queue->active = hwnd;
  return previous;
}

HWND GetActiveWindow() {
  HWND active = win32::CurrentQueue()->active;
  return active && win32::FindWindowShared(active) ? active : nullptr;
}

HWND SetFocus(HWND hwnd) {
  auto queue = win32::CurrentQueue();
  if (hwnd && !win32::FindWindowShared(hwnd)) return Invalid(), nullptr;
  HWND previous = queue->focus;
  // Setting the current focus again sends nothing. Otherwise the new focus is recorded before
  // WM_KILLFOCUS and WM_SETFOCUS are sent, so their handlers already see it; a destroyed previous
  // window gets no WM_KILLFOCUS.
  if (previous == hwnd) return previous;
  queue->focus = hwnd;
  if (previous && win32::FindWindowShared(previous)) {
    SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  }
  if (hwnd) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

HWND GetFocus() {
  HWND focus = win32::CurrentQueue()->focus;
  return focus && win32::FindWindowShared(focus) ? focus : nullptr;
}

HWND SetCapture(HWND hwnd) {
  auto queue = win32::CurrentQueue();
  if (!win32::FindWindowShared(hwnd)) return Invalid(), nullptr;
  HWND previous = queue->capture;
  queue->capture = hwnd;
  // WM_CAPTURECHANGED goes to the window losing capture, with the new holder in lParam, but not
  // when the same window captures again.
  if (previous && previous != hwnd && win32::FindWindowShared(previous)) {
    SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  }
  return previous;
}

BOOL ReleaseCapture() {
  auto queue = win32::CurrentQueue();
  HWND previous = queue->capture;
  queue->capture = nullptr;
  // The previous holder is told with lParam 0, as no window takes over.
  if (previous && win32::FindWindowShared(previous)) {
    SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
  }
  return TRUE;
}

HWND GetCapture() {
  HWND capture = win32::CurrentQueue()->capture;
  return capture && win32::FindWindowShared(capture) ? capture : nullptr;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  std::lock_guard<std::mutex> guard(win32::WindowsLock());
  Window* w = win32::FindWindowLocked(hwnd);
  if (!w) return Invalid();
  win32::InvalidateLocked(*w, rect, erase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  std::lock_guard<std::mutex> guard(win32::WindowsLock());
  Window* w = win32::FindWindowLocked(hwnd);
  if (!w) return Invalid();
  const RECT& i = w->invalid;
  // Validation is all or nothing: a null rect or one covering the whole invalid rect clears the
  // dirty and erase state, while a partial rect leaves it unchanged.
  if (!rect || (rect->left <= i.left && rect->top <= i.top && rect->right >= i.right &&
                rect->bottom >= i.bottom)) {
    w->dirty = false;
    w->erase = false;
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  std::lock_guard<std::mutex> guard(win32::WindowsLock());
  Window* w = win32::FindWindowLocked(hwnd);
  if (!w) return FALSE;
  // The erase argument is ignored; a clean window reports an empty rect and FALSE.
  if (rect) *rect = w->dirty ? w->invalid : RECT{0, 0, 0, 0};
  return w->dirty ? TRUE : FALSE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
  std::lock_guard<std::mutex> guard(win32::WindowsLock());
  Window* w = win32::FindWindowLocked(hwnd);
  if (!w || !paint) return nullptr;
  *paint = PAINTSTRUCT{};
  // The device context is the window handle itself. Dirty and erase are cleared, so a second
  // BeginPaint before the next invalidation reports an empty rect.
  paint->hdc = reinterpret_cast<HDC>(hwnd);
  paint->fErase = w->erase ? TRUE : FALSE;
  paint->rcPaint = w->dirty ? w->invalid : RECT{0, 0, 0, 0};
  w->dirty = false;
  w->erase = false;
  return paint->hdc;
}

// Nothing to release; the painting state was settled by BeginPaint.
BOOL EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }

BOOL UpdateWindow(HWND hwnd) {
  bool due;
  {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    Window* w = win32::FindWindowLocked(hwnd);
    if (!w) return Invalid();
    // WM_PAINT is sent directly rather than queued, and only when there is invalid area and the
    // window is visible.
    due = w->dirty && win32::VisibleLocked(*w);
  }
  if (due) SendMessageW(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

int GetSystemMetrics(int index) {
  // Fixed metrics apart from the screen size; unknown indices give 0.
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED:
    case SM_CXVIRTUALSCREEN:
      return ScreenSize().first;
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
    case SM_CYMAXIMIZED:
    case SM_CYVIRTUALSCREEN:
      return ScreenSize().second;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
      // There is one monitor, so the virtual screen starts at 0,0 and equals the screen.
      return 0;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 17;
    case SM_CYCAPTION:
      return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXMIN:
      return 136;
    case SM_CYMIN:
      return 39;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
    case SM_CMONITORS:
      return 1;
    default:
      return 0;
  }
}

BOOL SystemParametersInfoW(UINT action, UINT, PVOID pvParam, UINT) {
  // Only the work area is answered, and it is the whole screen with nothing reserved.
  if (action == SPI_GETWORKAREA && pvParam) {
    auto screen = ScreenSize();
    *static_cast<RECT*>(pvParam) = RECT{0, 0, screen.first, screen.second};
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
