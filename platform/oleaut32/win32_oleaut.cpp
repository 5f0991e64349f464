#include "win32_oleaut.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Byte length prefix, characters, terminator: [UINT32 bytes][chars...][0].
const size_t kPrefix = sizeof(uint32_t);

BSTR AllocateBstr(UINT length) {
  const size_t bytes = static_cast<size_t>(length) * sizeof(OLECHAR);
  if (bytes > 0xFFFFFFFFu - kPrefix - sizeof(OLECHAR)) return nullptr;
  char* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  const uint32_t prefix = static_cast<uint32_t>(bytes);
  std::memcpy(block, &prefix, kPrefix);
  BSTR text = reinterpret_cast<BSTR>(block + kPrefix);
  text[length] = L'\0';
  return text;
}

const wchar_t* KnownResultName(HRESULT result) {
  switch (static_cast<uint32_t>(result)) {
    case 0x00000000u: return L"The operation completed successfully.";
    case 0x80004001u: return L"Not implemented";
    case 0x80004002u: return L"No such interface supported";
    case 0x80004003u: return L"Invalid pointer";
    case 0x80004004u: return L"Operation aborted";
    case 0x80004005u: return L"Unspecified error";
    case 0x8000FFFFu: return L"Catastrophic failure";
    case 0x80070005u: return L"Access is denied.";
    case 0x80070006u: return L"The handle is invalid.";
    case 0x8007000Eu: return L"Not enough memory resources are available to complete this operation.";
    case 0x80070057u: return L"The parameter is incorrect.";
    default: return nullptr;
  }
}

// Frees what a VARIANT or PROPVARIANT owns: its string or its interface.
template <typename Variant>
void ReleaseContent(Variant* value) {
  switch (value->vt) {
    case VT_BSTR:
      SysFreeString(value->bstrVal);
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      if (value->punkVal != nullptr) value->punkVal->Release();
      break;
    default:
      break;
  }
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(std::wcslen(text)));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  BSTR result = AllocateBstr(length);
  if (result == nullptr) return nullptr;
  if (text != nullptr) {
    std::memcpy(result, text, static_cast<size_t>(length) * sizeof(OLECHAR));
  } else {
    std::memset(result, 0, static_cast<size_t>(length) * sizeof(OLECHAR));
  }
  return result;
}

void SysFreeString(BSTR text) {
  if (text == nullptr) return;
  std::free(reinterpret_cast<char*>(text) - kPrefix);
}

UINT SysStringByteLen(BSTR text) {
  if (text == nullptr) return 0;
  uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const char*>(text) - kPrefix, kPrefix);
  return bytes;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

void VariantInit(VARIANTARG* value) {
  std::memset(value, 0, sizeof *value);
  value->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* value) {
  if (value == nullptr) return E_INVALIDARG;
  ReleaseContent(value);
  std::memset(value, 0, sizeof *value);
  value->vt = VT_EMPTY;
  return S_OK;
}

void PropVariantInit(PROPVARIANT* value) { std::memset(value, 0, sizeof *value); }

HRESULT PropVariantClear(PROPVARIANT* value) {
  if (value == nullptr) return S_OK;
  ReleaseContent(value);
  std::memset(value, 0, sizeof *value);
  return S_OK;
}

_com_error::_com_error(HRESULT result) : result_(result) {
  if (const wchar_t* name = KnownResultName(result)) {
    message_ = name;
  } else {
    wchar_t text[40];
    std::swprintf(text, sizeof text / sizeof text[0], L"Unknown error 0x%08X", static_cast<unsigned>(result));
    message_ = text;
  }
}

void _com_issue_error(HRESULT result) { throw _com_error(result); }
