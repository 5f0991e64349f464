// The root COM interface. No virtual destructor: slots are QueryInterface 0,
// AddRef 1, Release 2, as 7-Zip's library and COM expect.
#pragma once

#include "win32_types.h"

struct IUnknown {
  STDMETHOD(QueryInterface)(REFIID iid, void** object) PURE;
  STDMETHOD_(ULONG, AddRef)() PURE;
  STDMETHOD_(ULONG, Release)() PURE;
};
typedef IUnknown* LPUNKNOWN;

extern const IID IID_IUnknown;
