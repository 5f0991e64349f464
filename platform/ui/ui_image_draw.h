// The drawing keys of an image attribute: "name.png", or
// "file='name.png' source='l,t,r,b' corner='l,t,r,b' dest='l,t,r,b'".
// source cuts a part of the image, corner keeps that many pixels of each
// edge unstretched (nine-grid), dest places the image inside the control
// (relative to its top-left corner) instead of filling it.
#pragma once

#include "ui_string.h"

namespace DuiLib {

struct TImageDrawUI {
  CDuiString file;
  bool has_source = false;
  RECT source = {0, 0, 0, 0};
  RECT corner = {0, 0, 0, 0};
  bool has_dest = false;
  RECT dest = {0, 0, 0, 0};
};

TImageDrawUI ParseImageDraw(const wchar_t* value);

}  // namespace DuiLib
