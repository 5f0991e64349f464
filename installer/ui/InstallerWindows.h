// What the installer's windows share: the modal child windows the main
// window opens, and the caption hit test of the windows that draw their own
// frame.
#pragma once

#include <windows.h>

#include "InstallerMessages.h"
#include "UIlib.h"

// Creates the window (parent, title, the installer's style, default
// geometry), marks it with the single-instance property, centres it and
// runs it modally; returns when it is gone: true, or false at once when the
// window could not be created (its layout did not load).
bool RunModalChildWindow(DuiLib::CWindowWnd& window, HWND parent, LPCWSTR title);

// WM_NCHITTEST of a window whose frame and caption are drawn by its layout:
// the size box gives the border codes, the caption area HTCAPTION over any
// control whose class is none of clientClasses (count words), else HTCLIENT.
LRESULT CaptionHitTest(HWND hwnd, DuiLib::CPaintManagerUI& manager, LPARAM lParam,
                       const wchar_t* const* clientClasses, size_t count);
