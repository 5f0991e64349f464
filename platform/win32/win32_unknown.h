// The root COM interface. No virtual destructor: slots are QueryInterface 0,
// AddRef 1, Release 2, as 7-Zip's library and COM expect.
#pragma once

#include "win32_types.h"

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};
typedef IUnknown* LPUNKNOWN;

extern const IID IID_IUnknown;
