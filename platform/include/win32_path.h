// Path text helpers of the shell (Path*W). They work in place on buffers of
// MAX_PATH characters and know only "\" as a separator ("/" is an ordinary
// character to them).
#pragma once

#include "win32_types.h"

// Appends "\" unless the path is empty or already ends with one. Returns the
// terminator's address, or null (path unchanged) when the result would not
// fit in MAX_PATH characters with its terminator.
LPWSTR PathAddBackslashW(LPWSTR path);
// Removes one trailing "\" unless the path is a root (C:\ keeps it). Returns
// the terminator's address when one was removed, else the last character's.
LPWSTR PathRemoveBackslashW(LPWSTR path);
// Cuts the last component and its "\": C:\a\b.txt -> C:\a, C:\a -> C:\,
// C:\a\ -> C:\a, name -> "". True when something was removed.
BOOL PathRemoveFileSpecW(LPWSTR path);
// A file or folder exists there.
BOOL PathFileExistsW(LPCWSTR path);
// "\", "X:\", and UNC roots ("\\server", "\\server\share", with or without the trailing "\").
BOOL PathIsRootW(LPCWSTR path);
// An existing folder.
BOOL PathIsDirectoryW(LPCWSTR path);
// Neither rooted ("\...") nor with a drive ("X:...").
BOOL PathIsRelativeW(LPCWSTR path);
// The last component (after the last "\" or ":"); a trailing "\" stays with it.
LPWSTR PathFindFileNameW(LPCWSTR path);
// The last "." of the last component, or the terminator when it has none.
LPWSTR PathFindExtensionW(LPCWSTR path);
