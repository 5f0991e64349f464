#include "ui_script.h"

#include <gtest/gtest.h>

#include "StringConvert.h"
#include "ui_automation.h"

namespace uitest {

namespace {

UiScript* running = nullptr;
const UINT TickMs = 20;

}  // namespace

UiScript& UiScript::Then(const std::string& what, std::function<bool()> ready, std::function<void()> act) {
  steps_.push_back(Step{what, std::move(ready), std::move(act)});
  return *this;
}

UiScript& UiScript::Watch(std::function<void()> watcher) {
  watchers_.push_back(std::move(watcher));
  return *this;
}

void CALLBACK UiScript::Tick(HWND, UINT, UINT_PTR, DWORD) {
  if (running)
    running->OnTick();
}

void UiScript::OnTick() {
  // An action may run a modal loop of its own, in which ticks go on.
  if (inTick_)
    return;
  inTick_ = true;
  for (auto& watcher : watchers_)
    watcher();
  while (next_ < steps_.size() && steps_[next_].ready()) {
    Step& step = steps_[next_++];
    if (step.act)
      step.act();
  }
  if (static_cast<int>(GetTickCount() - deadline_) > 0) {
    if (!timedOut_) {
      HWND box = FindShown(L"MxInstallMessageWnd");
      ADD_FAILURE() << "timed out waiting for: " << (next_ < steps_.size() ? steps_[next_].what : "the quit")
                    << (box ? " (a message box says: " + TextOf(box, L"TextContent") + ")" : "");
    }
    timedOut_ = true;
    PostQuitMessage(1);
  }
  inTick_ = false;
}

bool UiScript::Run(std::function<void()> start, int timeoutMs) {
  running = this;
  deadline_ = GetTickCount() + static_cast<DWORD>(timeoutMs);
  UINT_PTR timer = SetTimer(nullptr, 0, TickMs, Tick);
  start();
  DuiLib::CPaintManagerUI::MessageLoop();
  KillTimer(nullptr, timer);
  running = nullptr;
  return !timedOut_;
}

HWND FindAny(const wchar_t* className) { return FindWindowW(className, nullptr); }

HWND FindShown(const wchar_t* className) {
  HWND hwnd = FindWindowW(className, nullptr);
  return hwnd != nullptr && IsWindowVisible(hwnd) ? hwnd : nullptr;
}

DuiLib::WindowImplBase* WindowOf(HWND hwnd) {
  if (hwnd == nullptr)
    return nullptr;
  auto* window = reinterpret_cast<DuiLib::CWindowWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return dynamic_cast<DuiLib::WindowImplBase*>(window);
}

DuiLib::CControlUI* Control(HWND hwnd, const wchar_t* name) {
  DuiLib::WindowImplBase* window = WindowOf(hwnd);
  return window ? window->GetPaintManager().FindControl(name) : nullptr;
}

bool Click(HWND hwnd, const wchar_t* name) { return DuiLib::PostControlClick(Control(hwnd, name)); }

std::string TextOf(HWND hwnd, const wchar_t* name) {
  DuiLib::CControlUI* control = Control(hwnd, name);
  return control ? WideToUtf8(control->GetText().GetData()) : std::string();
}

bool CustomSectionShown(HWND main) {
  DuiLib::CControlUI* browse = Control(main, L"ButtonBrowser");
  return ClientSize(main).cy == 550 && browse != nullptr && browse->GetPos().top >= 460;
}

SIZE ClientSize(HWND hwnd) {
  RECT rc = {0, 0, 0, 0};
  GetClientRect(hwnd, &rc);
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

}  // namespace uitest
