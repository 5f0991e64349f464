// Parsing of layout attribute values.
#pragma once

#include "ui_string.h"

namespace DuiLib {

// Numbers are clamped to -32767..32767.
// "l,t,r,b" (missing parts are 0).
RECT ParseRectAttribute(const wchar_t* value);
// "cx,cy".
SIZE ParseSizeAttribute(const wchar_t* value);
// "#AARRGGBB", "#RRGGBB" (opaque), "0xAARRGGBB" or a decimal number.
DWORD ParseColorAttribute(const wchar_t* value);
// "true" (any case) or "1".
bool ParseBoolAttribute(const wchar_t* value);
int ParseIntAttribute(const wchar_t* value);
// A font size as the layout numbers are clamped: at most 32767; 12 for a
// size that is not above 0.
int ClampFontSize(int size);
// An image attribute is a skin name, or "file='name' ..." with more keys:
// the skin name either way.
CDuiString ParseImageName(const wchar_t* value);

bool PointInRect(const RECT& rc, POINT pt);

}  // namespace DuiLib
