// Driving the installer's windows from the UI thread itself: a thread timer
// (every 20 ms, in whichever message loop runs, modal ones included) walks
// a list of steps, each waiting for its condition and then acting, and
// calls the watchers on every tick.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "UIlib.h"

namespace uitest {

class UiScript {
 public:
  // Waits until ready() is true, then runs act().
  UiScript& Then(const std::string& what, std::function<bool()> ready, std::function<void()> act = nullptr);
  // Called on every tick.
  UiScript& Watch(std::function<void()> watcher);

  // Runs start() (creating the first window) and then the thread's message
  // loop until WM_QUIT. False when the loop did not end within timeoutMs
  // (the step it waited for is reported).
  bool Run(std::function<void()> start, int timeoutMs = 90000);

  // Steps not reached.
  size_t Pending() const { return steps_.size() - next_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  void OnTick();

  struct Step {
    std::string what;
    std::function<bool()> ready;
    std::function<void()> act;
  };
  std::vector<Step> steps_;
  std::vector<std::function<void()>> watchers_;
  size_t next_ = 0;
  DWORD deadline_ = 0;
  bool timedOut_ = false;
  bool inTick_ = false;
};

// The visible top-level window of this machine with that class, or null.
HWND FindShown(const wchar_t* className);
// Any window with that class (visible or not), or null.
HWND FindAny(const wchar_t* className);
// The framework window object behind a handle of this process.
DuiLib::WindowImplBase* WindowOf(HWND hwnd);
// A named control of a window (null when the window or control is missing).
DuiLib::CControlUI* Control(HWND hwnd, const wchar_t* name);
// Posts a click at the control's centre.
bool Click(HWND hwnd, const wchar_t* name);
// The control's text as UTF-8 (empty when missing).
std::string TextOf(HWND hwnd, const wchar_t* name);
// The main page's custom section is expanded and laid out.
bool CustomSectionShown(HWND main);
// The client size of a window.
SIZE ClientSize(HWND hwnd);

}  // namespace uitest
