// The drawing seam. A paint pass walks the control tree and hands each
// control's look to an IUIRender as rectangles, images and text; the
// backend (ui_backend.h, behind the framework) decides what that means.
// Window code never sees it.
#pragma once

#include "ui_string.h"

#include <memory>
#include <string>

namespace DuiLib {

class CPaintManagerUI;

// A font of the skin's <Font> list.
struct TFontInfoUI {
  int id = 0;
  CDuiString sFontName;
  int iSize = 12;
  bool bBold = false;
  bool bUnderline = false;
  bool bItalic = false;
};

// Text alignment flags for DrawText.
enum {
  UITEXT_LEFT = 0x0,
  UITEXT_CENTER = 0x1,
  UITEXT_RIGHT = 0x2,
  UITEXT_TOP = 0x0,
  UITEXT_VCENTER = 0x4,
  UITEXT_BOTTOM = 0x8,
  UITEXT_WORDBREAK = 0x10,
  UITEXT_SINGLELINE = 0x20,
  UITEXT_END_ELLIPSIS = 0x40,  // a line too long ends in "..."
};

// The size a text takes in a font: wrapped at `width` when the style has
// UITEXT_WORDBREAK and width > 0, else one line per line break. Headless,
// an estimate: CJK characters a full em wide, others half, lines of
// size + size / 3 + 1 pixels (the size clamped as ClampFontSize does; both
// figures at most INT_MAX / 2).
SIZE EstimateTextSize(const CDuiString& text, const TFontInfoUI* font, int width, UINT style);

// Drawing primitives of one paint pass over one window. Colours are ARGB.
// Images are skin names; CPaintManagerUI::GetImageData gives their bytes.
class IUIRender {
 public:
  virtual ~IUIRender() = default;
  virtual void FillRect(const RECT& rc, DWORD argb) = 0;
  virtual void DrawBorder(const RECT& rc, int size, DWORD argb) = 0;
  virtual void DrawImage(const RECT& rc, const CDuiString& image) = 0;
  virtual void DrawText(const RECT& rc, const CDuiString& text, DWORD argb, const TFontInfoUI* font,
                        UINT style) = 0;
  // Limits drawing to a rectangle (within the current limit) until the
  // matching PopClip.
  virtual void PushClip(const RECT& rc) = 0;
  virtual void PopClip() = 0;
  // As EstimateTextSize, measured by the backend's own text layout.
  virtual SIZE MeasureText(const CDuiString& text, const TFontInfoUI* font, int width, UINT style) {
    return EstimateTextSize(text, font, width, style);
  }
};

// An IUIRender that draws nothing (a paint pass that only walks the tree).
class CNullRender : public IUIRender {
 public:
  void FillRect(const RECT&, DWORD) override {}
  void DrawBorder(const RECT&, int, DWORD) override {}
  void DrawImage(const RECT&, const CDuiString&) override {}
  void DrawText(const RECT&, const CDuiString&, DWORD, const TFontInfoUI*, UINT) override {}
  void PushClip(const RECT&) override {}
  void PopClip() override {}
};

}  // namespace DuiLib
