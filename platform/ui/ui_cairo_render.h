// IUIRender over a cairo context: colours, skin images (PNG, cut and
// stretched by their source, corner and dest keys) and text laid out by
// pango, so that what is measured is what is drawn.
#pragma once

#include "ui_render.h"

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

namespace DuiLib {

class CCairoRender : public IUIRender {
 public:
  // Gives the decoded image of a skin file name, or null when the skin
  // lacks it; the surface stays owned by the giver.
  using ImageSource = std::function<cairo_surface_t*(const CDuiString& file)>;

  CCairoRender(cairo_t* cr, ImageSource images);
  ~CCairoRender() override;
  CCairoRender(const CCairoRender&) = delete;
  CCairoRender& operator=(const CCairoRender&) = delete;

  void FillRect(const RECT& rc, DWORD argb) override;
  void DrawBorder(const RECT& rc, int size, DWORD argb) override;
  void DrawImage(const RECT& rc, const CDuiString& image) override;
  void DrawText(const RECT& rc, const CDuiString& text, DWORD argb, const TFontInfoUI* font,
                UINT style) override;
  void PushClip(const RECT& rc) override;
  void PopClip() override;
  SIZE MeasureText(const CDuiString& text, const TFontInfoUI* font, int width, UINT style) override;

 private:
  cairo_t* cr_;
  ImageSource images_;
  int clips_ = 0;
};

// Text measured on a scratch surface with the same layout as drawing.
SIZE MeasureTextWithPango(const CDuiString& text, const TFontInfoUI* font, int width, UINT style);

// PNG bytes as an image surface, or null when they are not a PNG image.
// The caller owns the surface (cairo_surface_destroy).
cairo_surface_t* DecodePngImage(const std::string& bytes);

// Loads our font configuration (the skin's Windows font names mapped to
// the installed CJK font) into fontconfig, once, before the first text.
void LoadFontConfiguration();

}  // namespace DuiLib
