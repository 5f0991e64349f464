// The drawing backend behind the framework: one per process, it makes the
// surfaces of windows and runs their paint passes. Headless (no display)
// nothing is drawn. The framework picks the backend when the first window
// is made (see GetRenderBackend); a test may install one with
// SetRenderBackend before that. Not a public header: window code never sees
// it.
#pragma once

#include "ui_render.h"

#include <windows.h>

#include <memory>
#include <string>

namespace DuiLib {

// One per process: surfaces for windows and their paint passes.
class IUIBackend {
 public:
  virtual ~IUIBackend() = default;
  // A window of the framework got its manager / is going away.
  virtual void AttachWindow(CPaintManagerUI* manager) = 0;
  virtual void DetachWindow(CPaintManagerUI* manager) = 0;
  // WM_PAINT: paint the window's dirty area, by calling
  // CPaintManagerUI::Paint with the backend's IUIRender.
  virtual void PaintWindow(CPaintManagerUI* manager, const RECT& dirty) = 0;
  // Text measurement outside a paint pass (layout, hit tests).
  virtual SIZE MeasureText(const CDuiString& text, const TFontInfoUI* font, int width, UINT style) {
    return EstimateTextSize(text, font, width, style);
  }
  // The window's icon, from the bytes of a PNG image.
  virtual void SetWindowIcon(HWND, const std::string&) {}
  // True when windows are shown on a display.
  virtual bool IsDisplay() const { return false; }
};

// The backend used when none is installed: paint passes walk the tree into
// a CNullRender, so nothing is drawn.
class CHeadlessBackend : public IUIBackend {
 public:
  void AttachWindow(CPaintManagerUI*) override {}
  void DetachWindow(CPaintManagerUI*) override {}
  void PaintWindow(CPaintManagerUI* manager, const RECT& dirty) override;
};

// The drawing backend for windows created afterwards. Unless one was set,
// the first call of GetRenderBackend (CPaintManagerUI::SetInstance or the
// first window) picks it by the environment: X11 when DISPLAY is set,
// headless with WIN32_UI_HEADLESS=1, and without either the program ends
// saying it needs a display (ui_display.h).
void SetRenderBackend(std::shared_ptr<IUIBackend> backend);
IUIBackend& GetRenderBackend();
// True when windows are drawn on a display (picks the backend).
bool IsDisplayBackend();

}  // namespace DuiLib
