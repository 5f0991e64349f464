#include "ui_richedit.h"

#include "rtf_text.h"
#include "ui_attributes.h"
#include "ui_controls.h"
#include "ui_manager.h"

#include "host_text.h"
#include "machine.h"

namespace DuiLib {

CRichEditUI::CRichEditUI() = default;

LPCWSTR CRichEditUI::GetClass() const { return L"RichEdit"; }

void* CRichEditUI::GetInterface(LPCWSTR name) {
  if (name != nullptr && wcscmp(name, L"RichEdit") == 0) return this;
  return CContainerUI::GetInterface(name);
}

void CRichEditUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
  std::wstring key(name);
  if (key == L"textcolor") SetTextColor(ParseColorAttribute(value));
  else if (key == L"font") SetFont(ParseIntAttribute(value));
  else if (key == L"textpadding") SetTextPadding(ParseRectAttribute(value));
  else if (key == L"readonly") SetReadOnly(ParseBoolAttribute(value));
  else if (key == L"wordwrap") SetWordWrap(ParseBoolAttribute(value));
  else CContainerUI::SetAttribute(name, value);
}

void CRichEditUI::SetText(LPCWSTR text) {
  CControlUI::SetText(text);
  if (vscroll_) vscroll_->SetScrollPos(0);
  NeedUpdate();
}

void CRichEditUI::SetTextColor(DWORD argb) {
  text_color_ = argb;
  Invalidate();
}

void CRichEditUI::SetFont(int index) {
  font_ = index;
  NeedUpdate();
}

void CRichEditUI::SetTextPadding(RECT rc) {
  text_padding_ = rc;
  NeedUpdate();
}

void CRichEditUI::SetWordWrap(bool value) {
  word_wrap_ = value;
  NeedUpdate();
}

long CRichEditUI::StreamIn(int format, EDITSTREAM& es) {
  es.dwError = 0;
  if (es.pfnCallback == nullptr) return 0;
  std::string data;
  BYTE buffer[4096];
  for (;;) {
    LONG got = 0;
    DWORD error = es.pfnCallback(es.dwCookie, buffer, static_cast<LONG>(sizeof buffer), &got);
    if (error != 0) {
      es.dwError = error;
      break;
    }
    if (got <= 0) break;
    if (got > static_cast<LONG>(sizeof buffer)) got = sizeof buffer;
    data.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
  }
  std::wstring text;
  if ((format & SF_RTF) != 0 && data.compare(0, 5, "{\\rtf") == 0) {
    text = RtfToText(data);
  } else if ((format & SF_UNICODE) != 0) {
    // UTF-16 little-endian, pairs joined.
    std::wstring units;
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
      units += static_cast<wchar_t>(static_cast<unsigned char>(data[i]) |
                                    (static_cast<unsigned char>(data[i + 1]) << 8));
    }
    text = win32::WideFromHostUtf8(win32::HostUtf8(units));
  } else {
    text = DecodeCodePage(data, win32::CurrentMachineSettings().ansiCodePage);
  }
  SetText(text.c_str());
  return static_cast<long>(text.size());
}

RECT CRichEditUI::TextArea() const {
  RECT rc = ChildArea(pos_);
  rc.left += text_padding_.left;
  rc.top += text_padding_.top;
  rc.right -= text_padding_.right;
  rc.bottom -= text_padding_.bottom;
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

int CRichEditUI::GetLineHeight() const {
  const TFontInfoUI* font = FontInfo(font_);
  int size = font != nullptr ? font->iSize : 12;
  return size + size / 3 + 1;
}

int CRichEditUI::GetLineCount() const {
  const TFontInfoUI* font = FontInfo(font_);
  int em = font != nullptr ? font->iSize : 12;
  RECT area = TextArea();
  int width = area.right - area.left;
  int lines = 1;
  int x = 0;
  for (wchar_t ch : text_.str()) {
    if (ch == L'\n') {
      ++lines;
      x = 0;
      continue;
    }
    int w = ch >= 0x2E80 ? em : (em + 1) / 2;
    if (ch == L'\t') w = em * 2;
    if (word_wrap_ && width > 0 && x > 0 && x + w > width) {
      ++lines;
      x = 0;
    }
    x += w;
  }
  return lines;
}

void CRichEditUI::UpdateScrollRange(const RECT&, int) {
  if (!vscroll_) return;
  RECT area = TextArea();
  int content = text_.IsEmpty() ? 0 : GetLineCount() * GetLineHeight();
  int range = content - (area.bottom - area.top);
  vscroll_->SetLineSize(GetLineHeight());
  vscroll_->SetScrollRange(range > 0 ? range : 0);
}

void CRichEditUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SCROLLWHEEL && vscroll_) {
    // wParam's high word is the wheel distance: positive scrolls up.
    short delta = static_cast<short>(HIWORD(event.wParam));
    vscroll_->SetScrollPos(vscroll_->GetScrollPos() + (delta > 0 ? -3 : 3) * GetLineHeight());
    return;
  }
  if (event.Type == UIEVENT_BUTTONDOWN) {
    if (enabled_) SetFocus();
    return;
  }
  CContainerUI::DoEvent(event);
}

void CRichEditUI::DoPaint(IUIRender& render) {
  if (!visible_) return;
  PaintBackground(render);
  if (!text_.IsEmpty()) {
    RECT area = TextArea();
    render.PushClip(area);
    if (vscroll_) {
      area.top -= vscroll_->GetScrollPos();
      area.bottom = area.top + GetLineCount() * GetLineHeight();
    }
    render.DrawText(area, text_, text_color_, FontInfo(font_), UITEXT_LEFT | UITEXT_TOP | UITEXT_WORDBREAK);
    render.PopClip();
  }
  if (vscroll_ && vscroll_->IsVisible()) vscroll_->DoPaint(render);
}

}  // namespace DuiLib
