/*
 * Sends every message of the RecordingWindow class to one process-wide Recorder, which appends a
 * Seen entry under its mutex and then offers the message to an optional hook before
 * DefWindowProcW. The queries filter a copy of the log taken under the lock by All, so they never
 * hold the lock while looping.
 */
#include "recording_window.h"

namespace messagetest {

namespace {

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return Recorder::Instance().Handle(hwnd, message, wParam, lParam);
}

}  // namespace

Recorder& Recorder::Instance() {
  static Recorder recorder;
  return recorder;
}

LPCWSTR Recorder::ClassName() {
  // A function-local static runs the registration once per process, even with concurrent callers;
  // a failed registration is not reported, and the name is returned anyway.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = L"RecordingWindow";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  return L"RecordingWindow";
}

void Recorder::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  seen_.clear();
}

std::vector<Seen> Recorder::All() {
  std::lock_guard<std::mutex> guard(lock_);
  return seen_;
}

std::vector<Seen> Recorder::Of(UINT message, HWND hwnd) {
  std::vector<Seen> out;
  for (const Seen& s : All()) {
    if (s.message == message && (!hwnd || s.hwnd == hwnd)) out.push_back(s);
  }
  return out;
}

std::vector<UINT> Recorder::Sequence(HWND hwnd, const std::vector<UINT>& ignore) {
  std::vector<UINT> out;
  for (const Seen& s : All()) {
    if (s.hwnd != hwnd) continue;
    bool skip = false;
    for (UINT i : ignore) skip = skip || i == s.message;
    if (!skip) out.push_back(s.message);
  }
  return out;
}

void Recorder::SetHook(Hook hook) {
  std::lock_guard<std::mutex> guard(lock_);
  hook_ = std::move(hook);
}

LRESULT Recorder::Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The message is logged before the hook runs, so answered messages are recorded too; the hook is
  // copied and called outside the lock, so a hook that sends messages and so re-enters Handle does
  // not deadlock.
  Hook hook;
  {
    std::lock_guard<std::mutex> guard(lock_);
    seen_.push_back(Seen{hwnd, message, wParam, lParam, GetCurrentThreadId()});
    hook = hook_;
  }
  LRESULT result = 0;
  if (hook && hook(hwnd, message, wParam, lParam, &result)) return result;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND MakeWindow(LPCWSTR title, DWORD style, HWND parent, RECT rect) {
  return CreateWindowExW(0, Recorder::ClassName(), title, style, rect.left, rect.top,
                         rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                         nullptr, nullptr);
}

void RecordingTest::SetUp() {
  MachineRootTest::SetUp();
  Recorder::Instance().Clear();
  Recorder::Instance().SetHook(nullptr);
}

void RecordingTest::TearDown() {
  Recorder::Instance().SetHook(nullptr);
  MachineRootTest::TearDown();
}

}  // namespace messagetest
