/*
 * Stores a window shadow's settings without drawing anything: each setter checks its range, keeps
 * the value and reports whether it was taken.
 */
#include "ui_shadow.h"

namespace DuiLib {

bool CWndShadow::Initialize(HINSTANCE) { return true; }

bool CWndShadow::SetSize(int size) {
  // Out of range, for example 21, the old size stays and false is returned.
  if (size < -20 || size > 20) return false;
  size_ = size;
  return true;
}

bool CWndShadow::SetSharpness(unsigned sharpness) {
  if (sharpness > 20) return false;
  sharpness_ = sharpness;
  return true;
}

bool CWndShadow::SetDarkness(unsigned darkness) {
  if (darkness > 255) return false;
  darkness_ = darkness;
  return true;
}

bool CWndShadow::SetPosition(int x, int y) {
  if (x < -20 || x > 20 || y < -20 || y > 20) return false;
  x_ = x;
  y_ = y;
  return true;
}

bool CWndShadow::SetColor(COLORREF color) {
  color_ = color;
  return true;
}

}  // namespace DuiLib
