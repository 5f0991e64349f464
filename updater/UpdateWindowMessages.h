// The updater's window messages and its progress timer. All three messages
// are posted to the main window with both parameters 0.
#pragma once

#include <windows.h>

// Ends the run: the main window calls PostQuitMessage.
#define WM_UPDATE_QUIT (WM_USER + 1)
// The package steps enable the cancel button before a download ...
#define WM_UPDATE_ENABLE_CANCEL (WM_USER + 2)
// ... and disable it once the download has succeeded.
#define WM_UPDATE_DISABLE_CANCEL (WM_USER + 3)

// The main window's 100 ms progress timer.
const UINT_PTR UpdateProgressTimerId = 3044;
const UINT UpdateProgressTimerMs = 100;
