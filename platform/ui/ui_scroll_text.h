// CScrollTextUI: multi-line text that scrolls when it is longer than its
// box. It is a read-only rich edit (wrapping, vertical scroll bar, wheel)
// whose class word stays "Text", so windows and hit tests treat it as the
// text it shows. Layout element: <ScrollText>.
#pragma once

#include "ui_richedit.h"

namespace DuiLib {

class CScrollTextUI : public CRichEditUI {
 public:
  // Read-only, word-wrapped, with its vertical scroll bar.
  CScrollTextUI();

  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;
};

}  // namespace DuiLib
