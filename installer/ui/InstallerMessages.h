// The installer's window messages, all posted to the main window with
// lParam 0, and the word that names the single-instance mutex and marks
// the installer's windows.
#pragma once

#include <windows.h>

// The progress window reached 100 %; wParam 0.
#define WM_INSTALL_SHOW_COMPLETE (WM_USER + 1)
// The finished window was left; wParam 1 = quick start, 0 = close.
#define WM_INSTALL_COMPLETE_CLOSED (WM_USER + 2)
// End the installer; wParam 0.
#define WM_INSTALL_QUIT (WM_USER + 3)
// A second installer asks this one to come forward; wParam 0.
#define WM_INSTALL_ACTIVATE (WM_USER + 4)
// The environment is ready: hide the page and run the progress window; wParam 0.
#define WM_INSTALL_START (WM_USER + 5)
// Install failed; wParam is its InstallResultCode.
#define WM_INSTALL_FAILED (WM_USER + 6)

// Name of the mutex and of the window property (value 1) of the installer's
// windows.
extern const wchar_t* const SingleInstanceWord;

// Style of the installer's windows other than message boxes: WS_POPUP,
// WS_VISIBLE, WS_CLIPSIBLINGS, WS_CLIPCHILDREN, WS_CAPTION, WS_SYSMENU.
const DWORD InstallWindowStyle = 0x96C80000;
