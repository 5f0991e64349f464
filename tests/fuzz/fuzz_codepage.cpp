// Code pages: MultiByteToWideChar and WideCharToMultiByte over any bytes,
// and over any wide characters (surrogates and values beyond Unicode
// included). The first two bytes choose the code page and the flags; the
// size a call asks for must be the size it then writes.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include <windows.h>

namespace {

const UINT CodePages[] = {CP_ACP, CP_UTF8, 936, 1252, 932, 949, 950, 437, 20127, 54936, 50220, 1, 12345};

void Check(bool holds, const char* what) {
  if (!holds) fuzzsupport::Fail(what);
}

void ToWide(UINT codePage, DWORD flags, const char* bytes, int count) {
  int needed = MultiByteToWideChar(codePage, flags, bytes, count, nullptr, 0);
  if (needed <= 0) return;
  std::vector<wchar_t> wide(static_cast<size_t>(needed));
  Check(MultiByteToWideChar(codePage, flags, bytes, count, wide.data(), needed) == needed,
        "MultiByteToWideChar wrote another size than it asked for");
  if (needed > 1) MultiByteToWideChar(codePage, flags, bytes, count, wide.data(), needed - 1);
}

void ToNarrow(UINT codePage, DWORD flags, const wchar_t* wide, int count) {
  const bool utf8 = codePage == CP_UTF8;
  BOOL usedDefault = FALSE;
  int needed = WideCharToMultiByte(codePage, flags, wide, count, nullptr, 0, nullptr, utf8 ? nullptr : &usedDefault);
  if (needed <= 0) return;
  std::vector<char> narrow(static_cast<size_t>(needed));
  Check(WideCharToMultiByte(codePage, flags, wide, count, narrow.data(), needed, nullptr,
                            utf8 ? nullptr : &usedDefault) == needed,
        "WideCharToMultiByte wrote another size than it asked for");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::MachineRoot();
  if (size < 2) return 0;
  const UINT codePage = CodePages[data[0] % (sizeof CodePages / sizeof CodePages[0])];
  const DWORD toWideFlags = (data[1] & 1) ? MB_ERR_INVALID_CHARS : 0;
  const DWORD toNarrowFlags = (data[1] & 2) ? WC_ERR_INVALID_CHARS : 0;
  const char* bytes = reinterpret_cast<const char*>(data + 2);
  const int count = static_cast<int>(size - 2);

  ToWide(codePage, toWideFlags, bytes, count);
  const std::string terminated(bytes, static_cast<size_t>(count));
  ToWide(codePage, toWideFlags, terminated.c_str(), -1);

  // The same bytes read as wide characters, any values.
  std::vector<wchar_t> wide(static_cast<size_t>(count) / sizeof(wchar_t));
  if (!wide.empty()) std::memcpy(wide.data(), bytes, wide.size() * sizeof(wchar_t));
  ToNarrow(codePage, toNarrowFlags, wide.data(), static_cast<int>(wide.size()));
  wide.push_back(L'\0');
  ToNarrow(codePage, toNarrowFlags, wide.data(), -1);
  return 0;
}
