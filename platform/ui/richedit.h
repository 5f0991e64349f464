// Rich edit streaming: the EDITSTREAM contract of CRichEditUI::StreamIn.
#pragma once

#include <windows.h>

// Called until it delivers 0 bytes or returns non-zero (an error, which
// ends the stream and is kept in dwError).
typedef DWORD(CALLBACK* EDITSTREAMCALLBACK)(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG* pcb);

struct EDITSTREAM {
  DWORD_PTR dwCookie;
  DWORD dwError;
  EDITSTREAMCALLBACK pfnCallback;
};

#define SF_TEXT 0x0001
#define SF_RTF 0x0002
#define SF_UNICODE 0x0010
#define SFF_SELECTION 0x8000
