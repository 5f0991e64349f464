#include "win32_codepage.h"

#include <errno.h>
#include <iconv.h>

#include <cstring>
#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "host_text.h"
#include "machine.h"
#include "win32_error.h"

namespace {

const char kReplacementUtf8[] = "\xEF\xBF\xBD";  // U+FFFD

// The five bytes Windows maps one-to-one in code page 1252 that iconv leaves
// undefined (they become the C1 control of the same number).
bool IsCp1252Gap(unsigned c) { return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D; }

// One iconv descriptor per thread, code page and direction (iconv_t is not
// safe to share between threads).
class Converter {
 public:
  Converter(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

Converter* CachedConverter(UINT codePage, bool toUtf8) {
  thread_local std::map<std::pair<UINT, bool>, std::unique_ptr<Converter>> cache;
  auto& slot = cache[{codePage, toUtf8}];
  if (!slot) {
    const std::string name = "CP" + std::to_string(codePage);
    slot = toUtf8 ? std::make_unique<Converter>("UTF-8", name) : std::make_unique<Converter>(name, "UTF-8");
  }
  if (!slot->ok()) return nullptr;
  iconv(slot->get(), nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  return slot.get();
}

UINT OemCodePage() {
  const win32::MachineSettings settings = win32::CurrentMachineSettings();
  if (settings.oemCodePage != 0) return settings.oemCodePage;
  if (settings.ansiCodePage == 1252) return 850;
  return settings.ansiCodePage;  // 936 keeps 936
}

UINT ResolveCodePage(UINT codePage) {
  if (codePage == CP_ACP || codePage == CP_THREAD_ACP) return win32::CurrentMachineSettings().ansiCodePage;
  if (codePage == CP_OEMCP) return OemCodePage();
  return codePage;
}

size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Runs iconv over the whole input. onBad is called with the position of each
// sequence iconv cannot convert (or of an incomplete one at the end) and
// returns how many input bytes to skip after appending its own output.
template <class OnBad>
bool RunIconv(iconv_t cd, const char* in, size_t inLeft, std::string* out, OnBad onBad) {
  char buffer[1024];
  char* src = const_cast<char*>(in);
  while (inLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    const size_t rc = iconv(cd, &src, &inLeft, &dst, &dstLeft);
    out->append(buffer, static_cast<size_t>(dst - buffer));
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    if (errno != EILSEQ && errno != EINVAL) return false;
    size_t skip = onBad(static_cast<const char*>(src), inLeft, errno == EINVAL);
    if (skip > inLeft) skip = inLeft;
    src += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return true;
}

// Bytes of the code page to UTF-8. *invalid tells whether malformed input was
// replaced. False for a code page we do not know.
bool DecodeToUtf8(UINT codePage, const char* in, size_t length, std::string* utf8, bool* invalid) {
  *invalid = false;
  if (codePage == CP_UTF8) {
    utf8->assign(in, length);
    return true;
  }
  Converter* converter = CachedConverter(codePage, true);
  if (!converter) return false;
  return RunIconv(converter->get(), in, length, utf8, [&](const char* at, size_t, bool) -> size_t {
    const unsigned char byte = static_cast<unsigned char>(*at);
    if (codePage == 1252 && IsCp1252Gap(byte)) {
      *utf8 += static_cast<char>(0xC2);
      *utf8 += static_cast<char>(byte);
    } else {
      *utf8 += kReplacementUtf8;
      *invalid = true;
    }
    return 1;
  });
}

size_t CountReplacements(const std::string& utf8) {
  size_t count = 0;
  for (size_t at = utf8.find(kReplacementUtf8); at != std::string::npos; at = utf8.find(kReplacementUtf8, at + 3)) {
    ++count;
  }
  return count;
}

bool HasLoneSurrogate(const wchar_t* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<uint32_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < length && static_cast<uint32_t>(text[i + 1]) >= 0xDC00 && static_cast<uint32_t>(text[i + 1]) <= 0xDFFF) {
        ++i;
        continue;
      }
      return true;
    }
    if ((c >= 0xDC00 && c <= 0xDFFF) || c > 0x10FFFF) return true;
  }
  return false;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

UINT GetACP() { return win32::CurrentMachineSettings().ansiCodePage; }

UINT GetOEMCP() { return OemCodePage(); }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByteStr, int cbMultiByte, LPWSTR wideCharStr,
                        int cchWideChar) {
  if (!multiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 || (cchWideChar > 0 && !wideCharStr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const size_t length = cbMultiByte == -1 ? std::strlen(multiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  const UINT cp = ResolveCodePage(codePage);

  std::string utf8;
  bool invalid = false;
  if (!DecodeToUtf8(cp, multiByteStr, length, &utf8, &invalid)) return Fail(ERROR_INVALID_PARAMETER);
  const std::wstring wide = win32::WideFromHostUtf8(utf8);
  if (cp == CP_UTF8) invalid = CountReplacements(utf8) != static_cast<size_t>(std::count(wide.begin(), wide.end(), L'\xFFFD'));
  if (invalid && (flags & MB_ERR_INVALID_CHARS)) return Fail(ERROR_NO_UNICODE_TRANSLATION);

  if (wide.size() > 0x7FFFFFFF) return Fail(ERROR_INVALID_PARAMETER);
  const int needed = static_cast<int>(wide.size());
  if (cchWideChar == 0) return needed;
  if (needed > cchWideChar) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(wideCharStr, wide.data(), wide.size() * sizeof(wchar_t));
  return needed;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideCharStr, int cchWideChar, LPSTR multiByteStr,
                        int cbMultiByte, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (!wideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 || (cbMultiByte > 0 && !multiByteStr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const size_t length = cchWideChar == -1 ? std::wcslen(wideCharStr) + 1 : static_cast<size_t>(cchWideChar);
  const UINT cp = ResolveCodePage(codePage);

  std::string bytes;
  if (cp == CP_UTF8) {
    if (defaultChar || usedDefaultChar) return Fail(ERROR_INVALID_PARAMETER);
    if ((flags & WC_ERR_INVALID_CHARS) && HasLoneSurrogate(wideCharStr, length)) {
      return Fail(ERROR_NO_UNICODE_TRANSLATION);
    }
    bytes = win32::HostUtf8(wideCharStr, length);
  } else {
    Converter* converter = CachedConverter(cp, false);
    if (!converter) return Fail(ERROR_INVALID_PARAMETER);
    std::string fallback = "?";
    if (defaultChar && *defaultChar) {
      const bool doubleByte = cp == 936 && static_cast<unsigned char>(defaultChar[0]) >= 0x81 && defaultChar[1];
      fallback.assign(defaultChar, doubleByte ? 2 : 1);
    }
    bool used = false;
    const std::string utf8 = win32::HostUtf8(wideCharStr, length);
    const bool ok = RunIconv(converter->get(), utf8.data(), utf8.size(), &bytes, [&](const char* at, size_t left, bool) {
      const size_t n = Utf8SequenceLength(static_cast<unsigned char>(*at));
      // U+0081, U+008D, ... map back onto the bytes code page 1252 leaves undefined.
      if (cp == 1252 && n == 2 && left >= 2 && static_cast<unsigned char>(at[0]) == 0xC2 &&
          IsCp1252Gap(static_cast<unsigned char>(at[1]))) {
        bytes += at[1];
      } else {
        bytes += fallback;
        used = true;
      }
      return n;
    });
    if (!ok) return Fail(ERROR_INVALID_PARAMETER);
    if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
  }

  if (bytes.size() > 0x7FFFFFFF) return Fail(ERROR_INVALID_PARAMETER);
  const int needed = static_cast<int>(bytes.size());
  if (cbMultiByte == 0) return needed;
  if (needed > cbMultiByte) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(multiByteStr, bytes.data(), bytes.size());
  return needed;
}
