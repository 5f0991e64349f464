#include "ui_scroll_text.h"

#include <cwchar>

namespace DuiLib {

CScrollTextUI::CScrollTextUI() {
  SetReadOnly(true);
  SetWordWrap(true);
  EnableScrollBar(true);
}

LPCWSTR CScrollTextUI::GetClass() const { return L"Text"; }

void* CScrollTextUI::GetInterface(LPCWSTR name) {
  // Not a CTextUI underneath: "Text" is only its class word.
  if (name != nullptr && wcscmp(name, L"ScrollText") == 0) return this;
  return CRichEditUI::GetInterface(name);
}

}  // namespace DuiLib
