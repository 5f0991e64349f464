#include "ui_image_draw.h"

#include "ui_attributes.h"

#include <string>

namespace DuiLib {

namespace {

// The value of key='...' in an image description, or nothing.
bool KeyValue(const std::wstring& text, const wchar_t* key, std::wstring* value) {
  std::wstring pattern = std::wstring(key) + L"='";
  size_t at = 0;
  while ((at = text.find(pattern, at)) != std::wstring::npos) {
    // A whole key: at the start or after a blank.
    if (at == 0 || text[at - 1] == L' ') {
      size_t start = at + pattern.size();
      size_t end = text.find(L'\'', start);
      *value = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
      return true;
    }
    at += pattern.size();
  }
  return false;
}

}  // namespace

TImageDrawUI ParseImageDraw(const wchar_t* value) {
  TImageDrawUI draw;
  draw.file = ParseImageName(value);
  std::wstring text(value != nullptr ? value : L"");
  std::wstring part;
  if (KeyValue(text, L"source", &part)) {
    draw.source = ParseRectAttribute(part.c_str());
    draw.has_source = draw.source.right > draw.source.left && draw.source.bottom > draw.source.top;
  }
  if (KeyValue(text, L"corner", &part)) {
    draw.corner = ParseRectAttribute(part.c_str());
    for (LONG* edge : {&draw.corner.left, &draw.corner.top, &draw.corner.right, &draw.corner.bottom}) {
      if (*edge < 0) *edge = 0;
    }
  }
  if (KeyValue(text, L"dest", &part)) {
    draw.dest = ParseRectAttribute(part.c_str());
    draw.has_dest = draw.dest.right > draw.dest.left && draw.dest.bottom > draw.dest.top;
  }
  return draw;
}

}  // namespace DuiLib
