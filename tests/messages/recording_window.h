// A window class for the tests that records every message its windows get
// (window, message, parameters, thread) and lets a test react to one.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <vector>

#include "machine_root.h"

namespace messagetest {

struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD threadId;
};

class Recorder {
 public:
  static Recorder& Instance();
  // Registers the class "RecordingWindow" (once per process).
  static LPCWSTR ClassName();

  void Clear();
  std::vector<Seen> All();
  // Messages of one kind, in order; a null window means any window.
  std::vector<Seen> Of(UINT message, HWND hwnd = nullptr);
  // Message numbers that one window got, in order, leaving out the
  // numbers in `ignore`.
  std::vector<UINT> Sequence(HWND hwnd, const std::vector<UINT>& ignore = {});

  // Runs on the window's thread for each message before it is recorded;
  // returning true answers with *result instead of DefWindowProcW.
  using Hook = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;
  void SetHook(Hook hook);

  LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  std::mutex lock_;
  std::vector<Seen> seen_;
  Hook hook_;
};

// A top-level window of the recording class (hidden unless the style says so).
HWND MakeWindow(LPCWSTR title = L"test window", DWORD style = WS_POPUP, HWND parent = nullptr,
                RECT rect = RECT{10, 20, 110, 70});

// A fresh machine and an empty recorder without a hook for each test; the
// hook is removed again when the test ends.
class RecordingTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace messagetest
