#include "ui_render.h"

#include "ui_attributes.h"
#include "ui_backend.h"
#include "ui_manager.h"

#include <algorithm>
#include <climits>

namespace DuiLib {

SIZE EstimateTextSize(const CDuiString& text, const TFontInfoUI* font, int width, UINT style) {
  // In 64 bits, and the result kept below INT_MAX / 2: a long text in a
  // large font must not overflow, nor the sums the layout forms of it.
  const long long limit = INT_MAX / 2;
  long long em = ClampFontSize(font != nullptr ? font->iSize : 0);
  bool wrap = (style & UITEXT_WORDBREAK) != 0 && width > 0;
  long long lines = 1, x = 0, widest = 0;
  for (wchar_t ch : text.str()) {
    if (ch == L'\r') continue;
    if (ch == L'\n') {
      ++lines;
      x = 0;
      continue;
    }
    long long w = ch >= 0x2E80 ? em : (em + 1) / 2;
    if (ch == L'\t') w = em * 2;
    if (wrap && x > 0 && x + w > width) {
      ++lines;
      x = 0;
    }
    x += w;
    if (x > widest) widest = x;
  }
  long long height = lines * (em + em / 3 + 1);
  return SIZE{static_cast<LONG>(std::min(widest, limit)), static_cast<LONG>(std::min(height, limit))};
}

void CHeadlessBackend::PaintWindow(CPaintManagerUI* manager, const RECT&) {
  CNullRender render;
  manager->Paint(render);
}

}  // namespace DuiLib
