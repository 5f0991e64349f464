// Window classes, creation and destruction, the default procedure, text,
// window data, properties and state queries.
#include "win32_window.h"

#include <algorithm>
#include <map>

#include "win32_error.h"
#include "win32_input.h"
#include "win32_kernel.h"
#include "window_store.h"
#include "window_table.h"

using win32::Window;
using win32::WindowClass;

namespace {

// Registry of window classes keyed by their NameKey form; the lock guards both the map and the
// atom counter. Atoms start at 0xC000 and rise by one per successful registration (first class
// 0xC000, second 0xC001), and an unregistered class's atom is not handed out again.
struct ClassTable {
  std::mutex lock;
  std::map<std::wstring, std::shared_ptr<WindowClass>> classes;
  ATOM next = 0xC000;
};

ClassTable& Classes() {
  // Allocated once and never deleted, so the table stays usable even while other static objects
  // are being destroyed at process exit.
  static ClassTable* table = new ClassTable;
  return *table;
}

// Names given as an atom compare as "#<number>".
std::wstring NameKey(LPCWSTR name) {
  // Example: MAKEINTRESOURCEW(5) gives the key L"#5"; an ordinary string is used as is, so names
  // compare case-sensitively.
  if (IS_INTRESOURCE(name)) {
    return L"#" + std::to_wstring(static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name)));
  }
  return name;
}

std::shared_ptr<WindowClass> FindClass(LPCWSTR name) {
  if (!name) return nullptr;
  ClassTable& t = Classes();
  std::lock_guard<std::mutex> guard(t.lock);
  // An integer name is first matched against the atoms handed out by RegisterClassExW with a
  // linear scan; if none matches, the lookup falls through to the "#<number>" key, which finds a
  // class that was itself registered under an integer name.
  if (IS_INTRESOURCE(name)) {
    ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
    for (auto& entry : t.classes) {
      if (entry.second->atom == atom) return entry.second;
    }
  }
  auto it = t.classes.find(NameKey(name));
  return it == t.classes.end() ? nullptr : it->second;
}

// CW_USEDEFAULT places the window at 0; any other value, negative ones included, is kept.
int Coordinate(int value) { return value == CW_USEDEFAULT ? 0 : value; }

// Drops every queued posted and input message addressed to hwnd and every timer bound to it, so
// nothing is delivered to the handle after its window is removed. Only the queue's own lock is
// taken.
void DropWindowPosted(win32::MessageQueue& queue, HWND hwnd) {
  std::lock_guard<std::mutex> guard(queue.lock);
  for (auto* list : {&queue.posted, &queue.input}) {
    list->erase(std::remove_if(list->begin(), list->end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                list->end());
  }
  auto& timers = queue.timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(),
                              [&](const win32::Timer& t) { return t.hwnd == hwnd; }),
               timers.end());
}

// Sends WM_DESTROY to the window, then to its children (parents first).
void SendDestroy(HWND hwnd) {
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  // Children are copied out and marked destroying under the lock, then visited after it is
  // released, because each SendMessageW runs a window procedure that may take the windows' lock
  // again. The destroying flag makes a DestroyWindow call on a child from inside a handler return
  // at once instead of starting a second teardown.
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    Window* w = win32::FindWindowLocked(hwnd);
    // The window procedure may already have removed the window; its children are then not visited
    // here.
    if (!w) return;
    children = w->children;
    for (HWND child : children) {
      if (Window* c = win32::FindWindowLocked(child)) c->destroying = true;
    }
  }
  for (HWND child : children) SendDestroy(child);
}

// Sends WM_NCDESTROY children first and removes each window.
void SendNcDestroyAndRemove(HWND hwnd) {
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    Window* w = win32::FindWindowLocked(hwnd);
    if (!w) return;
    children = w->children;
  }
  // Recursing before sending to hwnd itself gives the children-first order, so a parent's
  // WM_NCDESTROY handler runs after all of its descendants are gone.
  for (HWND child : children) SendNcDestroyAndRemove(child);
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);

  std::shared_ptr<win32::MessageQueue> queue;
  bool child;
  {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    // Looked up again because the handlers just run may have changed or removed the window.
    Window* w = win32::FindWindowLocked(hwnd);
    if (!w) return;
    // A child is unlinked from its parent's Z-ordered list before its record is removed, so
    // sibling walks in GetWindow never reach a removed handle.
    if (w->IsChild()) {
      if (Window* parent = win32::FindWindowLocked(w->parent)) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
      }
    }
    queue = w->queue;
    child = w->IsChild();
    win32::RemoveWindowLocked(hwnd);
  }
  // The queue's lock is taken before the windows' lock elsewhere, never after.
  if (queue->focus == hwnd) queue->focus = nullptr;
  if (queue->capture == hwnd) queue->capture = nullptr;
  if (queue->active == hwnd) queue->active = nullptr;
  // Focus, capture and active fields that named the window are cleared first, then anything still
  // queued for it is discarded.
  DropWindowPosted(*queue, hwnd);
  // Only top-level windows were published by CreateWindowExW, so only they are withdrawn.
  if (!child) win32::UnpublishWindow(hwnd);
}

void CopyText(const std::wstring& text, LPWSTR buffer, int maxCount, int* copied) {
  *copied = 0;
  // With no buffer or a non-positive size nothing is written and the count is 0. Otherwise at most
  // maxCount - 1 characters are copied and a terminator always follows: "Hello" into maxCount 3
  // gives "He" with *copied 2, and maxCount 1 gives an empty string.
  if (!buffer || maxCount <= 0) return;
  size_t n = std::min(text.size(), static_cast<size_t>(maxCount - 1));
  std::copy(text.begin(), text.begin() + n, buffer);
  buffer[n] = L'\0';
  *copied = static_cast<int>(n);
}

bool Invalid(HWND hwnd) {
  // Returns false, which callers returning int, LONG_PTR or BOOL pass on as 0; callers returning
  // HWND pair it with nullptr through the comma operator.
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  (void)hwnd;
  return false;
}

}  // namespace

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  // A class name and a window procedure are required; cbSize is not checked and the menu name is
  // not stored.
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  cls->name = NameKey(wc->lpszClassName);
  cls->style = wc->style;
  cls->proc = wc->lpfnWndProc;
  cls->instance = wc->hInstance;
  cls->cursor = wc->hCursor;
  cls->background = wc->hbrBackground;
  cls->icon = wc->hIcon;
  cls->smallIcon = wc->hIconSm;
  cls->clsExtra = wc->cbClsExtra;
  cls->wndExtra = wc->cbWndExtra;
  ClassTable& t = Classes();
  std::lock_guard<std::mutex> guard(t.lock);
  // Re-registering an existing name fails without touching the stored class or the atom counter.
  if (t.classes.count(cls->name)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  cls->atom = t.next++;
  t.classes[cls->name] = cls;
  return cls->atom;
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Converts to the extended form with hIconSm left null and forwards, so both entry points share
  // one set of checks and one registry.
  WNDCLASSEXW ex{};
  ex.cbSize = sizeof ex;
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszMenuName = wc->lpszMenuName;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  // The instance argument is ignored: a class is identified by its name or atom alone.
  auto cls = FindClass(className);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  {
    // Removal is refused while any window of this process still uses the class. The windows' lock
    // is released before the class table lock is taken, so the two are never held together here.
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    for (Window* w : win32::AllWindowsLocked()) {
      if (w->cls == cls) {
        SetLastError(1412L);  // the class still has windows
        return FALSE;
      }
    }
  }
  ClassTable& t = Classes();
  std::lock_guard<std::mutex> guard(t.lock);
  t.classes.erase(cls->name);
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, LPWNDCLASSEXW wc) {
  auto cls = FindClass(className);
  if (!cls || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // The class's atom, not TRUE, is returned on success. lpszClassName echoes the caller's pointer,
  // lpszMenuName is always null because the menu name is not kept, and cbSize is not written.
  wc->style = cls->style;
  wc->lpfnWndProc = cls->proc;
  wc->cbClsExtra = cls->clsExtra;
  wc->cbWndExtra = cls->wndExtra;
  wc->hInstance = cls->instance;
  wc->hIcon = cls->icon;
  wc->hCursor = cls->cursor;
  wc->hbrBackground = cls->background;
  wc->lpszMenuName = nullptr;
  wc->lpszClassName = className;
  wc->hIconSm = cls->smallIcon;
  return cls->atom;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount) {
  std::wstring name;
  // Windows of this process are read from the local table; any other handle is looked up in
  // window_store, which holds the records published for top-level windows.
  if (win32::IsOwnHandle(hwnd)) {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    Window* w = win32::FindWindowLocked(hwnd);
    if (!w) return Invalid(hwnd);
    name = w->cls->name;
  } else {
    auto record = win32::window_store::Load(hwnd);
    if (!record) return Invalid(hwnd);
    name = record->className;
  }
  // The result is the number of characters copied, 0 for an unknown handle.
  int copied;
  CopyText(name, buffer, maxCount, &copied);
  return copied;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  auto cls = FindClass(className);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // WS_CHILD is fixed at creation: a child must name a parent, while for a top-level window the
  // parent argument is its owner.
  bool child = (style & WS_CHILD) != 0;
  if (child && !parent) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  auto window = std::make_shared<Window>();
  window->threadId = GetCurrentThreadId();
  window->queue = win32::CurrentQueue();
  window->cls = cls;
  window->proc = cls->proc;
  window->instance = instance;
  window->parent = parent;
  // The visible, minimised and maximised bits are held back and applied through ShowWindow at the
  // end, after the window has had its creation, size and move messages.
  window->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  window->exStyle = exStyle;
  int left = Coordinate(x), top = Coordinate(y);
  // Default or negative sizes become 0: width -5 gives 0, so rect is an empty rectangle at the
  // chosen corner.
  int w = width == CW_USEDEFAULT ? 0 : std::max(width, 0);
  int h = height == CW_USEDEFAULT ? 0 : std::max(height, 0);
  window->rect = RECT{left, top, left + w, top + h};
  window->restoreRect = window->rect;
  window->title = windowName ? windowName : L"";
  // For a child the menu argument carries its control id.
  if (child) window->id = reinterpret_cast<LONG_PTR>(menu);
  HWND hwnd;
  {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    // The parent must be a window of this process, except that the owner of a top-level window may
    // instead be another process's published window.
    if (parent && !win32::FindWindowLocked(parent) &&
        (child || !win32::window_store::Load(parent))) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    hwnd = win32::NewHandleLocked();
    window->hwnd = hwnd;
    if (child) {
      Window* p = win32::FindWindowLocked(parent);
      // New children go to the front of the list, the top of their siblings' Z order, which
      // GetWindow(GW_CHILD) returns.
      p->children.insert(p->children.begin(), hwnd);
    }
    win32::AddWindowLocked(window);
  }
  // Published after the lock is released, so a top-level window is already listed for other
  // processes when WM_NCCREATE runs.
  if (!child) win32::PublishWindow(hwnd);

  CREATESTRUCTW cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = w;
  cs.cy = h;
  cs.x = left;
  cs.y = top;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // The window is already in the table, so its procedure can use the handle during WM_NCCREATE. A
  // 0 result from WM_NCCREATE or -1 from WM_CREATE makes creation fail; the created flag is set
  // only once WM_NCCREATE has succeeded.
  bool ok = SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) != 0;
  if (ok) {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    if (Window* created = win32::FindWindowLocked(hwnd)) created->created = true;
  }
  if (ok) ok = SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) != -1;
  if (!ok) {
    // The window procedure may have destroyed the window itself, so DestroyWindow runs only if it
    // still exists.
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;  // destroyed by its own WM_CREATE
  RECT rect;
  // WM_SIZE carries the client size, which here equals the window size; the rect is then read
  // again because a WM_SIZE handler may have moved the window, and WM_MOVE reports the latest
  // position.
  GetClientRect(hwnd, &rect);
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rect.right, rect.bottom));
  {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    Window* created = win32::FindWindowLocked(hwnd);
    if (created) rect = created->rect;
  }
  SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
  // Example: WS_VISIBLE | WS_MAXIMIZE leads to ShowWindow(SW_SHOWMAXIMIZED), which saves the
  // created rect as the restore rect, fills the screen or parent and activates a top-level window.
  if (style & WS_VISIBLE) {
    if (style & WS_MAXIMIZE) {
      ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    } else if (style & WS_MINIMIZE) {
      ShowWindow(hwnd, SW_SHOWMINIMIZED);
    } else {
      ShowWindow(hwnd, SW_SHOW);
    }
  }
  // ShowWindow also runs window procedures, which may destroy the window, so the handle is checked
  // once more.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  std::vector<HWND> owned;
  HWND owner = nullptr;
  bool active = false;
  {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    Window* w = win32::FindWindowLocked(hwnd);
    if (!w) return Invalid(hwnd);
    // Only the creating thread may destroy a window.
    if (w->threadId != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (w->destroying) return TRUE;  // already on its way (a handler called us again)
    w->destroying = true;
    if (!w->IsChild()) {
      owner = w->parent;
      active = w->queue->active == hwnd;
    }
    // Owned windows are the top-level windows of the same thread whose parent field names this
    // window; they are collected under the lock and each destroyed by a recursive call before this
    // window changes at all.
    for (Window* other : win32::AllWindowsLocked()) {
      if (!other->IsChild() && other->parent == hwnd && other->threadId == w->threadId) {
        owned.push_back(other->hwnd);
      }
    }
  }
  for (HWND o : owned) DestroyWindow(o);
  // For an owned window, being the machine's foreground window also counts as active, even when
  // the queue's active field names another window.
  if (!active && owner) active = GetForegroundWindow() == hwnd;
  {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    // Cleared before WM_DESTROY, so during its handlers the window already reads as hidden.
    if (Window* w = win32::FindWindowLocked(hwnd)) w->style &= ~WS_VISIBLE;
  }
  // An owned window that goes while active hands the activation to its
  // owner, when the owner can take it (enabled and visible) at that moment.
  if (active && owner && IsWindowEnabled(owner) && IsWindowVisible(owner)) {
    SetForegroundWindow(owner);
    // The owner's active field is set only when the owner belongs to the calling thread; another
    // thread's queue is left alone.
    if (win32::IsOwnHandle(owner)) {
      std::lock_guard<std::mutex> guard(win32::WindowsLock());
      Window* o = win32::FindWindowLocked(owner);
      if (o && o->threadId == GetCurrentThreadId()) o->queue->active = owner;
    }
  }
  // WM_DESTROY goes parent first; WM_NCDESTROY and removal then go children first.
  SendDestroy(hwnd);
  SendNcDestroyAndRemove(hwnd);
  return TRUE;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null procedure yields 0 without calling anything.
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // TRUE lets creation proceed; a procedure that returns FALSE here makes CreateWindowExW fail.
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      // The default close action destroys the window; a procedure that handles WM_CLOSE itself can
      // keep it.
      DestroyWindow(hwnd);
      return 0;
    case WM_SETTEXT: {
      bool published = false;
      {
        std::lock_guard<std::mutex> guard(win32::WindowsLock());
        Window* w = win32::FindWindowLocked(hwnd);
        if (!w) return FALSE;
        // A null lParam sets an empty title. Top-level windows are republished so other processes
        // see the new title.
        w->title = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
        published = !w->IsChild();
      }
      if (published) win32::PublishWindow(hwnd);
      return TRUE;
    }
    case WM_GETTEXT: {
      int copied = 0;
      std::lock_guard<std::mutex> guard(win32::WindowsLock());
      if (Window* w = win32::FindWindowLocked(hwnd)) {
        // wParam is the buffer size in characters and the result is the count copied, without the
        // terminator.
        CopyText(w->title, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam), &copied);
      }
      return copied;
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::mutex> guard(win32::WindowsLock());
      Window* w = win32::FindWindowLocked(hwnd);
      return w ? static_cast<LRESULT>(w->title.size()) : 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Beginning and ending a paint with nothing drawn clears the dirty state, so the window is
      // not asked to paint again until it is next invalidated.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return TRUE;
    case WM_NCHITTEST: {
      RECT rect;
      // Hit testing compares a screen point with the window rectangle and knows only client and
      // nowhere: there is no frame, caption or border area.
      if (!GetWindowRect(hwnd, &rect)) return HTNOWHERE;
      int px = GET_X_LPARAM(lParam), py = GET_Y_LPARAM(lParam);
      bool inside = px >= rect.left && px < rect.right && py >= rect.top && py < rect.bottom;
      return inside ? HTCLIENT : HTNOWHERE;
    }
    case WM_SYSCOMMAND:
      // The low four bits of the command are masked off before matching; unknown commands are
      // ignored and the result is 0.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          SendMessageW(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 (the context bit says Alt is down; not a repeat): the
      // system menu's Close for the top-level window.
      if (wParam == VK_F4 && (lParam & (1L << 29)) && !(lParam & (1L << 30))) {
        // Posted, not sent, to the root window, so the close runs later from its message loop
        // through the SC_CLOSE case above.
        if (HWND root = GetAncestor(hwnd, GA_ROOT)) PostMessageW(root, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_MOUSEACTIVATE:
      return 1;  // activate
    default:
      return 0;
  }
}

BOOL IsWindow(HWND hwnd) {
  if (!hwnd) return FALSE;
  // The desktop handle always counts as a window though it has no table entry. Own handles are
  // checked in the local table, others in window_store.
  if (hwnd == GetDesktopWindow()) return TRUE;
  if (win32::IsOwnHandle(hwnd)) return win32::FindWindowShared(hwnd) != nullptr;
  return win32::window_store::Load(hwnd).has_value();
}

namespace {

// The style of any window of the machine (top-level windows of other
// processes through their record); false when there is no such window.
bool StyleOf(HWND hwnd, DWORD* style, DWORD* exStyle) {
  if (win32::IsOwnHandle(hwnd)) {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    Window* w = win32::FindWindowLocked(hwnd);
    if (!w) return Invalid(hwnd);
    *style = w->style;
    if (exStyle) *exStyle = w->exStyle;
    // The window's own bit can be set while VisibleLocked still reports it hidden; the reported
    // style follows VisibleLocked. Records of other processes are returned as stored.
    if (!win32::VisibleLocked(*w)) *style &= ~WS_VISIBLE;
    return true;
  }
  auto record = win32::window_store::Load(hwnd);
  if (!record) return Invalid(hwnd);
  *style = record->style;
  if (exStyle) *exStyle = record->exStyle;
  return true;
}

}  // namespace

BOOL IsWindowVisible(HWND hwnd) {
  DWORD style;
  return StyleOf(hwnd, &style, nullptr) && (style & WS_VISIBLE);
}

BOOL IsIconic(HWND hwnd) {
  DWORD style;
  return StyleOf(hwnd, &style, nullptr) && (style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hwnd) {
  DWORD style;
  return StyleOf(hwnd, &style, nullptr) && (style & WS_MAXIMIZE);
}

BOOL IsWindowEnabled(HWND hwnd) {
  DWORD style;
  // An unknown handle reads as not enabled, as it reads as not visible, iconic or zoomed, with the
  // error already set by StyleOf.
  return StyleOf(hwnd, &style, nullptr) && !(style & WS_DISABLED);
}

BOOL IsChild(HWND parent, HWND hwnd) {
  std::lock_guard<std::mutex> guard(win32::WindowsLock());
  // True only when hwnd lies below parent in the child tree, as decided by IsDescendantLocked.
  return win32::IsDescendantLocked(parent, hwnd);
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  if (win32::IsOwnHandle(hwnd)) {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    Window* w = win32::FindWindowLocked(hwnd);
    if (!w) return Invalid(hwnd);
    // Every local window belongs to this process, so the current process id is reported; other
    // handles take both ids from their store record. An unknown handle returns 0.
    if (processId) *processId = GetCurrentProcessId();
    return w->threadId;
  }
  auto record = win32::window_store::Load(hwnd);
  if (!record) return Invalid(hwnd);
  if (processId) *processId = record->processId;
  return record->threadId;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled;
  bool changed;
  {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    Window* w = win32::FindWindowLocked(hwnd);
    if (!w) return Invalid(hwnd);
    wasDisabled = (w->style & WS_DISABLED) != 0;
    // changed is true only when the state actually flips: enabling a disabled window or disabling
    // an enabled one. Only then is WM_ENABLE sent and the window republished. The return value is
    // the previous disabled state, not success.
    changed = wasDisabled == static_cast<bool>(enable);
    if (enable) {
      w->style &= ~WS_DISABLED;
    } else {
      w->style |= WS_DISABLED;
    }
  }
  if (changed) {
    SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    win32::PublishWindow(hwnd);
  }
  return wasDisabled;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  // Only windows of this process can be renamed; the text goes through WM_SETTEXT so the window
  // procedure can intercept it, and a null text means an empty title.
  if (!win32::IsOwnHandle(hwnd) || !win32::FindWindowShared(hwnd)) return Invalid(hwnd);
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L"")) != 0;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount) {
  std::wstring title;
  if (win32::IsOwnHandle(hwnd)) {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    Window* w = win32::FindWindowLocked(hwnd);
    if (!w) {
      // On failure the buffer, when it has room, is left holding an empty string.
      if (buffer && maxCount > 0) buffer[0] = L'\0';
      return Invalid(hwnd);
    }
    title = w->title;
  } else {
    auto record = win32::window_store::Load(hwnd);
    if (!record) {
      if (buffer && maxCount > 0) buffer[0] = L'\0';
      return Invalid(hwnd);
    }
    title = record->title;
  }
  int copied;
  CopyText(title, buffer, maxCount, &copied);
  return copied;
}

int GetWindowTextLengthW(HWND hwnd) {
  if (win32::IsOwnHandle(hwnd)) {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    Window* w = win32::FindWindowLocked(hwnd);
    // Length in characters without the terminator, or 0 with the error set.
    return w ? static_cast<int>(w->title.size()) : Invalid(hwnd);
  }
  auto record = win32::window_store::Load(hwnd);
  return record ? static_cast<int>(record->title.size()) : Invalid(hwnd);
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  // For another process's window only the two style values can be read; every other index fails
  // with access denied.
  if (!win32::IsOwnHandle(hwnd)) {
    DWORD style, exStyle;
    if (!StyleOf(hwnd, &style, &exStyle)) return 0;
    if (index == GWL_STYLE) return static_cast<LONG_PTR>(style);
    if (index == GWL_EXSTYLE) return static_cast<LONG_PTR>(exStyle);
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  std::lock_guard<std::mutex> guard(win32::WindowsLock());
  Window* w = win32::FindWindowLocked(hwnd);
  if (!w) return Invalid(hwnd);
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      // GWLP_HWNDPARENT reports the owner of a top-level window and 0 for a child.
      return w->IsChild() ? 0 : reinterpret_cast<LONG_PTR>(w->parent);
    case GWLP_ID:
      return w->id;
    case GWL_STYLE:
      return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_USERDATA:
      return w->userData;
    default:
      // Unknown index: 0 with ERROR_INVALID_INDEX.
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  LONG_PTR old = 0;
  bool publish = false;
  {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    // Only windows of this process can be changed.
    Window* w = win32::IsOwnHandle(hwnd) ? win32::FindWindowLocked(hwnd) : nullptr;
    if (!w) return Invalid(hwnd);
    // Cleared first so a caller can tell a legitimate old value of 0 from failure through
    // GetLastError.
    SetLastError(ERROR_SUCCESS);
    switch (index) {
      case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
      case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        break;
      case GWLP_HWNDPARENT:
        // A child keeps its parent: the call returns 0 and changes nothing. Changing a top-level
        // window's owner does not republish it.
        if (w->IsChild()) return 0;
        old = reinterpret_cast<LONG_PTR>(w->parent);
        w->parent = reinterpret_cast<HWND>(value);
        break;
      case GWLP_ID:
        old = w->id;
        w->id = value;
        break;
      case GWL_STYLE:
        old = static_cast<LONG_PTR>(w->style);
        // WS_CHILD decides where the window lives; it stays as created.
        w->style = (static_cast<DWORD>(value) & ~WS_CHILD) | (w->style & WS_CHILD);
        // Only style changes of top-level windows are republished; procedure, instance, id and
        // user data stay local.
        publish = !w->IsChild();
        break;
      case GWL_EXSTYLE:
        old = static_cast<LONG_PTR>(w->exStyle);
        w->exStyle = static_cast<DWORD>(value);
        publish = !w->IsChild();
        break;
      case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        break;
      default:
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
  }
  if (publish) win32::PublishWindow(hwnd);
  return old;
}

LONG GetWindowLongW(HWND hwnd, int index) {
  // On 64-bit builds the upper half of the stored value is dropped.
  return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  // Example: WS_POPUP, which uses the high bit, arrives as a negative LONG; widening through DWORD
  // keeps the upper half of the LONG_PTR zero instead of filling it with ones.
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    // Styles are bit sets: no sign extension.
    return static_cast<LONG>(
        SetWindowLongPtrW(hwnd, index, static_cast<LONG_PTR>(static_cast<DWORD>(value))));
  }
  // Other values, such as procedures, ids or user data, are sign-extended as usual.
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Atom names are keyed "#<number>", so a property set by atom and one set by that string form
  // are the same property.
  std::wstring key = NameKey(name);
  bool publish;
  {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    Window* w = win32::IsOwnHandle(hwnd) ? win32::FindWindowLocked(hwnd) : nullptr;
    if (!w) {
      // Properties can be set only on this process's windows; another process's handle gives
      // access denied rather than an invalid handle.
      SetLastError(win32::IsOwnHandle(hwnd) ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
      return FALSE;
    }
    auto it = std::find_if(w->props.begin(), w->props.end(),
                           [&](const auto& p) { return p.first == key; });
    // Setting an existing name replaces its value in place; new names are appended, so the list
    // keeps first-set order.
    if (it != w->props.end()) {
      it->second = data;
    } else {
      w->props.emplace_back(key, data);
    }
    // Top-level windows are republished, since GetPropW reads another process's properties from
    // its published record.
    publish = !w->IsChild();
  }
  if (publish) win32::PublishWindow(hwnd);
  return TRUE;
}

HANDLE GetPropW(HWND hwnd, LPCWSTR name) {
  if (!name) return nullptr;
  std::wstring key = NameKey(name);
  std::vector<std::pair<std::wstring, HANDLE>> props;
  if (win32::IsOwnHandle(hwnd)) {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    Window* w = win32::FindWindowLocked(hwnd);
    if (!w) return nullptr;
    // The list is copied under the lock and searched after it is released. A missing window or
    // name gives null, which cannot be told apart from a stored null value.
    props = w->props;
  } else {
    auto record = win32::window_store::Load(hwnd);
    if (!record) return nullptr;
    props = record->props;
  }
  for (const auto& p : props) {
    if (p.first == key) return p.second;
  }
  return nullptr;
}

HANDLE RemovePropW(HWND hwnd, LPCWSTR name) {
  if (!name) return nullptr;
  std::wstring key = NameKey(name);
  HANDLE data = nullptr;
  bool publish;
  {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    Window* w = win32::IsOwnHandle(hwnd) ? win32::FindWindowLocked(hwnd) : nullptr;
    // Only this process's windows are searched; a missing window or name returns null without
    // setting an error.
    if (!w) return nullptr;
    auto it = std::find_if(w->props.begin(), w->props.end(),
                           [&](const auto& p) { return p.first == key; });
    if (it == w->props.end()) return nullptr;
    data = it->second;
    w->props.erase(it);
    publish = !w->IsChild();
  }
  if (publish) win32::PublishWindow(hwnd);
  return data;
}
