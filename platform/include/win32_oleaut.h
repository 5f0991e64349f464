// BSTR, VARIANT, PROPVARIANT and _com_error.
//
// A BSTR is one malloc block: a 32-bit byte length, the characters, a wide
// NUL; the BSTR points at the characters. 7-Zip's library allocates and frees
// BSTRs by exactly this rule, so strings pass between it and us either way.
#pragma once

#include <string>

#include "win32_types.h"
#include "win32_unknown.h"

typedef wchar_t OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef OLECHAR* BSTR;

typedef unsigned short VARTYPE;
typedef short VARIANT_BOOL;
typedef LONG SCODE;
typedef double DATE;

#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

enum VARENUM {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_FILETIME = 64
};

// 16 bytes: the type, three reserved words, an 8-byte value.
struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    ULONGLONG ullVal;
    LONG lVal;
    ULONG ulVal;
    INT intVal;
    UINT uintVal;
    BYTE bVal;
    CHAR cVal;
    SHORT iVal;
    USHORT uiVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    PVOID byref;
  };
};
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;

// A property's id in a property set.
typedef ULONG PROPID;

// Same size and layout as VARIANT, with the members property readers use.
struct PROPVARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    CHAR cVal;
    UCHAR bVal;
    SHORT iVal;
    USHORT uiVal;
    LONG lVal;
    ULONG ulVal;
    INT intVal;
    UINT uintVal;
    LARGE_INTEGER hVal;
    ULARGE_INTEGER uhVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    DATE date;
    FILETIME filetime;
    BSTR bstrVal;
    IUnknown* punkVal;
  };
};

static_assert(sizeof(VARIANT) == 16, "VARIANT is 16 bytes");
static_assert(sizeof(PROPVARIANT) == 16, "PROPVARIANT is 16 bytes");

// BSTR helpers. A null BSTR is the empty string.
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

// Empties a value: a BSTR is freed, an interface released; vt becomes VT_EMPTY.
void VariantInit(VARIANTARG* value);
HRESULT VariantClear(VARIANTARG* value);
void PropVariantInit(PROPVARIANT* value);
HRESULT PropVariantClear(PROPVARIANT* value);

// The exception COM wrappers throw for a failed HRESULT.
class _com_error {
 public:
  explicit _com_error(HRESULT result);
  virtual ~_com_error() = default;

  HRESULT Error() const { return result_; }
  // A short English text: the name of a well-known result, else
  // "Unknown error 0x%08X".
  const wchar_t* ErrorMessage() const { return message_.c_str(); }

 private:
  HRESULT result_;
  std::wstring message_;
};

// Throws _com_error for the result.
[[noreturn]] void _com_issue_error(HRESULT result);
