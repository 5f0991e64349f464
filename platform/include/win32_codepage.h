// Code pages: MultiByteToWideChar, WideCharToMultiByte.
//
// Supported: CP_ACP / CP_THREAD_ACP (the machine's ANSI code page, from
// machine.json "ansiCodePage", default 936), CP_OEMCP (see GetOEMCP), CP_UTF8, and the single- and
// double-byte code pages iconv knows as "CP<n>" (936 and 1252 among them).
// Wide text is one wchar_t per character; UTF-16 surrogate pairs found in
// wide input are joined into one character.
#pragma once

#include "win32_types.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

// cbMultiByte -1: NUL-terminated input, the count includes the terminator.
// cchWideChar 0: returns the size needed. Malformed input becomes U+FFFD
// unless MB_ERR_INVALID_CHARS asks for ERROR_NO_UNICODE_TRANSLATION.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByteStr, int cbMultiByte,
                        LPWSTR wideCharStr, int cchWideChar);

// cchWideChar -1: NUL-terminated input. cbMultiByte 0: returns the size
// needed. A character the code page cannot hold becomes defaultChar (or the
// code page's "?"), and *usedDefaultChar says whether that happened; both
// must be null for UTF-8, where a lone surrogate becomes U+FFFD.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideCharStr, int cchWideChar,
                        LPSTR multiByteStr, int cbMultiByte, LPCSTR defaultChar, LPBOOL usedDefaultChar);

// The machine's ANSI code page (the number CP_ACP stands for).
UINT GetACP();

// The machine's OEM code page (CP_OEMCP; the console's and cmd's): machine.json
// "oemCodePage", by default 936 under ANSI 936, 850 under 1252, else the ANSI code page.
UINT GetOEMCP();
