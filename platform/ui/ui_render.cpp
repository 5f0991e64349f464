#include "ui_render.h"

#include "ui_manager.h"

namespace DuiLib {

SIZE EstimateTextSize(const CDuiString& text, const TFontInfoUI* font, int width, UINT style) {
  int em = font != nullptr && font->iSize > 0 ? font->iSize : 12;
  bool wrap = (style & UITEXT_WORDBREAK) != 0 && width > 0;
  int lines = 1, x = 0, widest = 0;
  for (wchar_t ch : text.str()) {
    if (ch == L'\r') continue;
    if (ch == L'\n') {
      ++lines;
      x = 0;
      continue;
    }
    int w = ch >= 0x2E80 ? em : (em + 1) / 2;
    if (ch == L'\t') w = em * 2;
    if (wrap && x > 0 && x + w > width) {
      ++lines;
      x = 0;
    }
    x += w;
    if (x > widest) widest = x;
  }
  return SIZE{widest, lines * (em + em / 3 + 1)};
}

void CHeadlessBackend::PaintWindow(CPaintManagerUI* manager, const RECT&) {
  CNullRender render;
  manager->Paint(render);
}

}  // namespace DuiLib
