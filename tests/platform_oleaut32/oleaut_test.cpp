#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

namespace {

TEST(Bstr, OneBlockWithByteLengthAndTerminator) {
  BSTR text = SysAllocString(L"ab\U0001F600中");
  ASSERT_NE(text, nullptr);
  const UINT chars = static_cast<UINT>(std::wcslen(L"ab\U0001F600中"));
  EXPECT_EQ(SysStringLen(text), chars);
  EXPECT_EQ(SysStringByteLen(text), chars * sizeof(OLECHAR));
  uint32_t prefix;
  std::memcpy(&prefix, reinterpret_cast<const char*>(text) - 4, 4);
  EXPECT_EQ(prefix, chars * sizeof(OLECHAR));
  EXPECT_EQ(text[chars], L'\0');
  EXPECT_EQ(std::wstring(text), L"ab\U0001F600中");
  SysFreeString(text);

  // Embedded NULs count; a null source gives zeroed characters.
  BSTR withNul = SysAllocStringLen(L"a\0b", 3);
  EXPECT_EQ(SysStringLen(withNul), 3u);
  EXPECT_EQ(withNul[2], L'b');
  SysFreeString(withNul);
  BSTR zeroed = SysAllocStringLen(nullptr, 5);
  EXPECT_EQ(SysStringLen(zeroed), 5u);
  for (UINT i = 0; i <= 5; ++i) EXPECT_EQ(zeroed[i], L'\0');
  SysFreeString(zeroed);

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
}

class CountedObject : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  ULONG refs = 1;
};

TEST(Variant, ClearFreesWhatTheValueOwns) {
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(L"owned");  // freed by the clear (the leak checker watches)
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);

  CountedObject object;
  v.vt = VT_UNKNOWN;
  v.punkVal = &object;
  VariantClear(&v);
  EXPECT_EQ(object.refs, 0u);

  PROPVARIANT p;
  PropVariantInit(&p);
  p.vt = VT_FILETIME;
  p.filetime.dwLowDateTime = 7;
  EXPECT_EQ(PropVariantClear(&p), S_OK);
  EXPECT_EQ(p.vt, VT_EMPTY);
  p.vt = VT_BSTR;
  p.bstrVal = SysAllocString(L"owned too");
  PropVariantClear(&p);
  EXPECT_EQ(p.vt, VT_EMPTY);

  // The 8-byte value sits at offset 8, as the archive library expects.
  EXPECT_EQ(offsetof(PROPVARIANT, uhVal), 8u);
  EXPECT_EQ(offsetof(VARIANT, llVal), 8u);
}

TEST(ComError, CarriesTheResult) {
  try {
    _com_issue_error(E_FAIL);
    FAIL() << "no exception";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_FAIL);
    EXPECT_STREQ(e.ErrorMessage(), L"Unspecified error");
  }
  const _com_error unknown(static_cast<HRESULT>(0x80041234u));
  const _com_error copy = unknown;
  EXPECT_EQ(copy.Error(), static_cast<HRESULT>(0x80041234u));
  EXPECT_STREQ(copy.ErrorMessage(), L"Unknown error 0x80041234");
}

}  // namespace
