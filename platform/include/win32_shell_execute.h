// ShellExecuteW and ShellExecuteExW: start a program of the machine.
//
// Here the file is a host executable reached through its mapped path; the
// verbs "open" and "runas" (and none) run it as it is. Parameters are split
// into arguments by the Windows command-line rules. The child gets the
// working directory when one is given, no console (its standard streams are
// the null device) and is reaped when it ends, so none lingers as a zombie.
// The show command reaches the child in its environment as
// WIN32_SHOW_COMMAND=<n>, standing in for its start-up information.
//
// A .bat or .cmd file runs in the machine's command interpreter, a process
// of its own (batch_interpreter.h): its standard error is appended to
// <root>/batch.log, and with SEE_MASK_NOCLOSEPROCESS the handle is the
// interpreter's. "open" (or no verb) of an http:// or https:// address opens
// the machine's browser (shell_browser.h); no process handle comes back.
#pragma once

#include "win32_types.h"
#include "win32_window.h"  // SW_* show commands

// ShellExecuteW results of 32 and below are errors.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

// SHELLEXECUTEINFOW masks.
#define SEE_MASK_DEFAULT 0x00000000u
#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_NOASYNC 0x00000100u
#define SEE_MASK_FLAG_DDEWAIT 0x00000100u
#define SEE_MASK_FLAG_NO_UI 0x00000400u
#define SEE_MASK_UNICODE 0x00004000u
#define SEE_MASK_NO_CONSOLE 0x00008000u

struct SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;  // > 32 on success, else the error as ShellExecuteW gives it
  void* lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;  // with SEE_MASK_NOCLOSEPROCESS: the started process (close it)
};
typedef SHELLEXECUTEINFOW* LPSHELLEXECUTEINFOW;

// Greater than 32 on success; SE_ERR_FNF (2) for a missing file,
// SE_ERR_PNF (3) for a missing directory, SE_ERR_NOASSOC (31) for a verb or
// a file that cannot be run, SE_ERR_ACCESSDENIED (5) when the start fails.
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR directory, INT showCommand);

// TRUE on success. On failure FALSE, the Win32 error in GetLastError and the
// ShellExecuteW-style result in hInstApp.
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);
