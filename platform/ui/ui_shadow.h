// CWndShadow: a drop shadow around a window. Shadows are not drawn here;
// the calls are accepted so that windows set them up as usual.
#pragma once

#include <windows.h>

namespace DuiLib {

class CWndShadow {
 public:
  // Process set-up; true when shadows can be used.
  static bool Initialize(HINSTANCE instance);
  void Create(HWND parent) { parent_ = parent; }
  bool SetSize(int size);
  bool SetSharpness(unsigned sharpness);
  bool SetDarkness(unsigned darkness);
  bool SetPosition(int x, int y);
  bool SetColor(COLORREF color);

 private:
  HWND parent_ = nullptr;
  int size_ = 0;
  unsigned sharpness_ = 5;
  unsigned darkness_ = 200;
  int x_ = 0, y_ = 0;
  COLORREF color_ = 0;
};

}  // namespace DuiLib
