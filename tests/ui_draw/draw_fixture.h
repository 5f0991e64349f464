// Drawing tests: windows of the framework on a private Xvfb display of the
// test's own, driven by xdotool like a person at the screen, and read back
// pixel by pixel from the X server.
#pragma once

#include "UIlib.h"
#include "machine_root.h"
#include "ui_x11_backend.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace drawtest {

// Xvfb on a display number it finds free itself (-displayfd), ended (and
// reaped) by the destructor.
class XvfbDisplay {
 public:
  XvfbDisplay();
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;
  const std::string& Name() const { return name_; }  // ":N", empty when it did not start

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Pixels read from the screen, 0xAARRGGBB.
struct Shot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] | 0xFF000000u; }
  // Pixels in the rectangle that have the colour (within a tolerance per channel).
  int Count(const RECT& rc, uint32_t color, int tolerance = 0) const;
  // Distinct colours in the rectangle.
  int Colours(const RECT& rc) const;
  // Writes a PNG under build/screenshots/ui_draw/ (name without extension).
  void Save(const std::string& name) const;
};

// A PNG of the skin sources (skin/<folder>/<file>), as pixels.
Shot SkinImage(const std::string& relativePath);

bool SameColour(uint32_t a, uint32_t b, int tolerance);

// A framework window over one layout, recording its notifications.
class DrawWindow : public DuiLib::WindowImplBase {
 public:
  explicit DrawWindow(const wchar_t* skinFile) : skin_file_(skinFile) {}
  std::vector<std::wstring> notes;  // "type name"
  std::function<void(DrawWindow&)> on_init;
  std::function<void(DrawWindow&, DuiLib::TNotifyUI&)> on_notify;

  DuiLib::CControlUI* Find(const wchar_t* name) { return m_PaintManager.FindControl(name); }
  DuiLib::CPaintManagerUI& Manager() { return m_PaintManager; }
  // Created hidden like the programs' windows, then shown at a place.
  HWND Open(int x, int y, HWND owner = nullptr, DWORD style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  bool Saw(const std::wstring& note) const;
  // "windowinit" has come.
  bool Inited() const;

  void InitWindow() override {
    if (on_init) on_init(*this);
  }
  void Notify(DuiLib::TNotifyUI& msg) override;

 protected:
  LPCWSTR GetWindowClassName() const override { return L"DrawTestWnd"; }
  DuiLib::CDuiString GetSkinFolder() override { return L""; }
  DuiLib::CDuiString GetSkinFile() override { return skin_file_; }

 private:
  std::wstring skin_file_;
};

class DrawingTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs on the new display before the framework connects to it (a window
  // manager of the test starts here).
  virtual void BeforeBackend(const std::string& display) { (void)display; }
  // Uses the updater's skin archive instead of the installer's.
  void UseUpdateSkin();
  DuiLib::CX11Backend& Backend() { return *backend_; }

  // Handles messages (and X events) until done() holds; false after
  // timeoutMs without it.
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000);
  // Handles everything that is waiting, painting included.
  void Settle();
  // Runs xdotool with the arguments while this thread keeps handling its
  // messages; then settles. True when xdotool succeeded.
  bool Xdotool(const std::vector<std::string>& args);
  // xdotool arguments that put the pointer at a client point of the window.
  std::vector<std::string> MoveTo(HWND hwnd, int x, int y);
  std::vector<std::string> MoveTo(HWND hwnd, DuiLib::CControlUI* control);
  // What the screen shows of the window now (null: the whole screen).
  Shot Capture(HWND hwnd);
  // The X window's geometry as the X server has it (position on the root).
  RECT XGeometry(HWND hwnd);
  // Sends the window manager's close request (a WM_PROTOCOLS client
  // message with WM_DELETE_WINDOW) to the window from a second X client,
  // then settles. False when it could not be sent.
  bool SendCloseRequest(HWND hwnd);


 private:
  XvfbDisplay* xvfb_ = nullptr;
  DuiLib::CX11Backend* backend_ = nullptr;
};

}  // namespace drawtest
