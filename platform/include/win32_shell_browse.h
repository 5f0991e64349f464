// The shell's folder chooser: SHBrowseForFolderW and SHGetPathFromIDListW.
//
// The item list it returns is our own: one item holding the folder's wide
// path, allocated with CoTaskMemAlloc (free it with CoTaskMemFree). The
// chooser itself is a window that a window framework registers with
// win32::SetFolderBrowser; without one the machine answers: machine.json's
// "browseFolder" is the folder chosen, absent or null means cancelled.
#pragma once

#include <string>

#include "win32_types.h"

typedef struct _SHITEMID {
  USHORT cb;        // bytes of this item, cb included
  BYTE abID[1];
} SHITEMID;

typedef struct _ITEMIDLIST {
  SHITEMID mkid;
} ITEMIDLIST;

typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;

typedef int (*BFFCALLBACK)(HWND hwnd, UINT msg, LPARAM lParam, LPARAM data);

typedef struct _browseinfoW {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPWSTR pszDisplayName;  // MAX_PATH characters: the chosen folder's name
  LPCWSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
} BROWSEINFOW, *PBROWSEINFOW, *LPBROWSEINFOW;

// ulFlags of BROWSEINFOW.
#define BIF_RETURNONLYFSDIRS 0x00000001u
#define BIF_DONTGOBELOWDOMAIN 0x00000002u
#define BIF_EDITBOX 0x00000010u
#define BIF_VALIDATE 0x00000020u
#define BIF_NEWDIALOGSTYLE 0x00000040u
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)
#define BIF_NONEWFOLDERBUTTON 0x00000200u

PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info);
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR path);

namespace win32 {

// A drawn folder chooser: shows a modal dialogue owned by `owner` with the
// given title and returns true with the chosen folder (a Windows path), or
// false when the user cancelled.
using FolderBrowser = bool (*)(HWND owner, const std::wstring& title, std::wstring* chosen);

// Registers the chooser SHBrowseForFolderW shows; null returns to the
// machine's answer.
void SetFolderBrowser(FolderBrowser browser);

}  // namespace win32
