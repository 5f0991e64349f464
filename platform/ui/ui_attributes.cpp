#include "ui_attributes.h"

#include <cwchar>
#include <cwctype>

namespace DuiLib {

namespace {

// Numbers of a layout lie within what a screen could show, so that no sum
// the layout forms (sizes, paddings, positions of all the controls a layout
// may hold) can overflow.
const long kAttributeLimit = 32767;

LONG ClampAttribute(long value) {
  if (value > kAttributeLimit) return kAttributeLimit;
  if (value < -kAttributeLimit) return -kAttributeLimit;
  return static_cast<LONG>(value);
}

}  // namespace

RECT ParseRectAttribute(const wchar_t* value) {
  LONG parts[4] = {0, 0, 0, 0};
  const wchar_t* p = value != nullptr ? value : L"";
  for (int i = 0; i < 4 && *p != 0; ++i) {
    wchar_t* end = nullptr;
    parts[i] = ClampAttribute(wcstol(p, &end, 10));
    if (end == p) break;
    p = end;
    while (*p == L',' || *p == L' ') ++p;
  }
  return RECT{parts[0], parts[1], parts[2], parts[3]};
}

SIZE ParseSizeAttribute(const wchar_t* value) {
  RECT rc = ParseRectAttribute(value);
  return SIZE{rc.left, rc.top};
}

DWORD ParseColorAttribute(const wchar_t* value) {
  if (value == nullptr) return 0;
  while (*value == L' ') ++value;
  int base = 10;
  if (*value == L'#') {
    ++value;
    base = 16;
  } else if (value[0] == L'0' && (value[1] == L'x' || value[1] == L'X')) {
    value += 2;
    base = 16;
  }
  wchar_t* end = nullptr;
  unsigned long color = wcstoul(value, &end, base);
  if (base == 16 && end - value == 6) color |= 0xFF000000ul;
  return static_cast<DWORD>(color);
}

bool ParseBoolAttribute(const wchar_t* value) {
  if (value == nullptr) return false;
  if (wcscmp(value, L"1") == 0) return true;
  const wchar_t* word = L"true";
  for (; *word != 0; ++word, ++value) {
    if (towlower(static_cast<wint_t>(*value)) != static_cast<wint_t>(*word)) return false;
  }
  return *value == 0;
}

int ParseIntAttribute(const wchar_t* value) {
  return value != nullptr ? ClampAttribute(wcstol(value, nullptr, 10)) : 0;
}

int ClampFontSize(int size) { return size > 0 ? ClampAttribute(size) : 12; }

CDuiString ParseImageName(const wchar_t* value) {
  if (value == nullptr) return CDuiString();
  const wchar_t* file = wcsstr(value, L"file='");
  if (file == nullptr) return CDuiString(value);
  file += 6;
  const wchar_t* end = wcschr(file, L'\'');
  return end != nullptr ? CDuiString(file, static_cast<int>(end - file)) : CDuiString(file);
}

bool PointInRect(const RECT& rc, POINT pt) {
  return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

}  // namespace DuiLib
