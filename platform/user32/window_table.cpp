/*
 * Keeps this process's windows in one table keyed by handle value and guarded by WindowsLock, and
 * mirrors top-level windows into the machine-wide store. Handles carry the process id from bit 24
 * up, so ProcessOfHandle needs no lookup. Publishing takes the publish lock first and the windows
 * lock only while copying a window into a WindowRecord, then writes the store and notifies outside
 * both locks. The first publication also registers an exit handler that removes this process's
 * top-level records and stops the message socket. Invalidation merges areas into one bounding
 * rectangle per window, and FindPaintDue scans the table for a visible, dirty window of a thread.
 */
#include "window_table.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <unordered_map>

#include "message_socket.h"
#include "window_host.h"
#include "window_store.h"
#include "win32_kernel.h"

namespace win32 {

namespace {

// Entries are shared pointers, so a window handed out by FindWindowShared stays alive after it
// leaves the table.
struct WindowTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<Window>> windows;
};

WindowTable& Table() {
  static WindowTable* table = new WindowTable;  // lives to process exit, also for late threads
  return *table;
}

// Orders publications, so the record last written is the latest state and
// a destroyed window is never written again.
std::mutex& PublishLock() {
  // Never destroyed, so RemoveAtExit can still lock it while the process exits.
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// Handle layout: process id from bit 24 up, a counter in bits 2 to 23, bits 0 and 1 zero.
const int kPidShift = 24;

// Collects the top-level handles under the windows lock and releases it before taking the publish
// lock, so the order is the same as in PublishLocked: publish lock first, windows lock inside it,
// never the reverse.
void RemoveAtExit() {
  std::vector<HWND> published;
  {
    std::lock_guard<std::mutex> guard(WindowsLock());
    for (auto& entry : Table().windows) {
      if (!entry.second->IsChild()) published.push_back(entry.second->hwnd);
    }
  }
  std::lock_guard<std::mutex> guard(PublishLock());
  for (HWND hwnd : published) window_store::Remove(hwnd);
  StopMessageSocket();
}

void RegisterExitCleanUp() {
  static std::once_flag once;
  // call_once registers the handler a single time, however many windows get published.
  std::call_once(once, [] { std::atexit(RemoveAtExit); });
}

}  // namespace

std::mutex& WindowsLock() { return Table().lock; }

// The raw pointer is usable only while the lock is held and the entry stays in the table.
Window* FindWindowLocked(HWND hwnd) {
  auto& windows = Table().windows;
  auto it = windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == windows.end() ? nullptr : it->second.get();
}

std::shared_ptr<Window> FindWindowShared(HWND hwnd) {
  std::lock_guard<std::mutex> guard(WindowsLock());
  auto& windows = Table().windows;
  auto it = windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == windows.end() ? nullptr : it->second;
}

std::vector<Window*> AllWindowsLocked() {
  std::vector<Window*> all;
  for (auto& entry : Table().windows) all.push_back(entry.second.get());
  return all;
}

HWND NewHandleLocked() {
  static uintptr_t next = 1;
  // The caller's windows lock guards next. Example: process 1000, next 1 gives (1000 << 24) | 4 =
  // 16777216004; the counter runs 1 to 4194303 and then starts again at 1.
  uintptr_t value = (static_cast<uintptr_t>(GetCurrentProcessId()) << kPidShift) | (next << 2);
  next = next + 1 < (uintptr_t(1) << (kPidShift - 2)) ? next + 1 : 1;
  return reinterpret_cast<HWND>(value);
}

void AddWindowLocked(std::shared_ptr<Window> window) {
  // A window already stored under the same handle is replaced.
  Table().windows[reinterpret_cast<uintptr_t>(window->hwnd)] = std::move(window);
}

void RemoveWindowLocked(HWND hwnd) { Table().windows.erase(reinterpret_cast<uintptr_t>(hwnd)); }

bool IsOwnHandle(HWND hwnd) {
  // A null handle never counts as this process's own.
  return hwnd && ProcessOfHandle(hwnd) == GetCurrentProcessId();
}

DWORD ProcessOfHandle(HWND hwnd) {
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(hwnd) >> kPidShift);
}

LRESULT CallWindowProcOf(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The procedure is copied under the lock and called after releasing it, because the lock must
  // not be held while a window procedure runs; a handle not in the table returns 0.
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> guard(WindowsLock());
    Window* window = FindWindowLocked(hwnd);
    if (window) proc = window->proc;
  }
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

// Adds each parent's client origin recursively. Example: top-level rect at (100,50), child rect
// left 10, top 20, gives (110,70). A child whose parent is not in the table stops at its own rect.
POINT ClientOriginLocked(const Window& window) {
  POINT origin{window.rect.left, window.rect.top};
  if (window.IsChild()) {
    if (const Window* parent = FindWindowLocked(window.parent)) {
      POINT base = ClientOriginLocked(*parent);
      origin.x += base.x;
      origin.y += base.y;
    }
  }
  return origin;
}

void InvalidateLocked(Window& window, const RECT* area, bool erase) {
  RECT client{0, 0, window.Width(), window.Height()};
  // Clipped to the client area. Example: a 200x100 window and area {-5,10,300,50} give
  // {0,10,200,50}.
  RECT add = area ? *area : client;
  if (add.left < 0) add.left = 0;
  if (add.top < 0) add.top = 0;
  if (add.right > client.right) add.right = client.right;
  if (add.bottom > client.bottom) add.bottom = client.bottom;
  if (add.right <= add.left || add.bottom <= add.top) {
    // An area that is empty after clipping is dropped. The one exception is a window whose width
    // and height are both zero with no area passed.
    if (!(client.right == 0 && client.bottom == 0 && !area)) return;
    add = client;  // an empty window still gets its WM_PAINT
  }
  // Grows the existing invalid area to the bounding box. Example: {0,0,50,50} plus {40,40,100,80}
  // gives {0,0,100,80}.
  if (window.dirty) {
    if (add.left < window.invalid.left) window.invalid.left = add.left;
    if (add.top < window.invalid.top) window.invalid.top = add.top;
    if (add.right > window.invalid.right) window.invalid.right = add.right;
    if (add.bottom > window.invalid.bottom) window.invalid.bottom = add.bottom;
  } else {
    window.invalid = add;
  }
  window.dirty = true;
  // Once any invalidation asks for erasing, the flag stays set.
  window.erase = window.erase || erase;
  window.queue->Wake();
}

// Walks up the WS_CHILD links and stops at the first top-level window. A parent missing from the
// table ends the walk as visible.
bool VisibleLocked(const Window& window) {
  const Window* w = &window;
  while (w) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (!w->IsChild()) return true;
    w = FindWindowLocked(w->parent);
  }
  return true;
}

// Only WS_CHILD links are followed, so an owned top-level window is no descendant of its owner,
// and a window is not its own descendant.
bool IsDescendantLocked(HWND ancestor, HWND hwnd) {
  const Window* w = FindWindowLocked(hwnd);
  while (w && w->IsChild()) {
    if (w->parent == ancestor) return true;
    w = FindWindowLocked(w->parent);
  }
  return false;
}

bool PassesWindowFilter(HWND target, HWND filter) {
  if (!filter) return true;
  // The filter -1 passes only messages with no window; a null filter passes all.
  if (filter == reinterpret_cast<HWND>(-1)) return target == nullptr;
  if (target == filter) return true;
  std::lock_guard<std::mutex> guard(WindowsLock());
  return IsDescendantLocked(filter, target);
}

HWND FindPaintDue(DWORD threadId, HWND filter) {
  // Filter -1 asks for window-less messages only, so no paint can be due.
  if (filter == reinterpret_cast<HWND>(-1)) return nullptr;
  std::lock_guard<std::mutex> guard(WindowsLock());
  // Map order is unspecified, so when several windows are dirty, any one of them may be returned.
  for (auto& entry : Table().windows) {
    Window& w = *entry.second;
    if (w.threadId != threadId || !w.dirty || w.destroying || !VisibleLocked(w)) continue;
    if (filter && w.hwnd != filter && !IsDescendantLocked(filter, w.hwnd)) continue;
    return w.hwnd;
  }
  return nullptr;
}

// Writes the record (publish lock held); false when there is none to write.
static bool PublishLocked(HWND hwnd);

void PublishWindow(HWND hwnd) {
  {
    std::lock_guard<std::mutex> publishing(PublishLock());
    // Children and handles not in the table write nothing and send no notification.
    if (!PublishLocked(hwnd)) return;
  }
  NotifyWindowChanged(hwnd);
}

// Fields are copied under the windows lock. The store is then written holding only the publish
// lock, so file I/O never blocks access to the table.
static bool PublishLocked(HWND hwnd) {
  WindowRecord record;
  {
    std::lock_guard<std::mutex> guard(WindowsLock());
    Window* w = FindWindowLocked(hwnd);
    if (!w || w->IsChild()) return false;
    record.hwnd = hwnd;
    record.processId = GetCurrentProcessId();
    record.threadId = w->threadId;
    record.className = w->cls ? w->cls->name : std::wstring();
    record.title = w->title;
    record.style = w->style;
    record.exStyle = w->exStyle;
    record.rect = w->rect;
    record.props = w->props;
  }
  RegisterExitCleanUp();
  StartMessageSocket();
  window_store::Publish(record);
  return true;
}

void UnpublishWindow(HWND hwnd) {
  {
    std::lock_guard<std::mutex> publishing(PublishLock());
    // Runs whether or not the handle is still in the table.
    window_store::Remove(hwnd);
  }
  NotifyWindowChanged(hwnd);
}

void ForgetThreadWindows(DWORD threadId) {
  std::vector<std::shared_ptr<Window>> gone;
  {
    // Windows are erased from the table first. A parent that is itself being forgotten is then no
    // longer found, so only surviving parents get a child unlinked.
    std::lock_guard<std::mutex> guard(WindowsLock());
    for (auto& entry : Table().windows) {
      if (entry.second->threadId == threadId) gone.push_back(entry.second);
    }
    for (auto& w : gone) RemoveWindowLocked(w->hwnd);
    for (auto& w : gone) {
      if (!w->IsChild()) continue;
      if (Window* parent = FindWindowLocked(w->parent)) {
        auto& siblings = parent->children;
        for (auto it = siblings.begin(); it != siblings.end(); ++it) {
          if (*it == w->hwnd) {
            siblings.erase(it);
            break;
          }
        }
      }
    }
  }
  // Unpublished after the windows lock is released, because UnpublishWindow takes the publish
  // lock, which must come first. The shared pointers in gone keep each Window alive until then.
  for (auto& w : gone) {
    if (!w->IsChild()) UnpublishWindow(w->hwnd);
  }
}

}  // namespace win32
