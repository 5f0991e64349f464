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
  // The distance from one line to the next.
  const TFontInfoUI* font = FontInfo(font_);
  CDuiString one(L"国"), two(L"国\n国");
  if (manager_ == nullptr) {
    return EstimateTextSize(two, font, 0, UITEXT_WORDBREAK).cy - EstimateTextSize(one, font, 0, UITEXT_WORDBREAK).cy;
  }
  return manager_->MeasureText(two, font, 0, UITEXT_WORDBREAK).cy - manager_->MeasureText(one, font, 0, UITEXT_WORDBREAK).cy;
}

int CRichEditUI::ContentHeight() const {
  if (text_.IsEmpty()) return 0;
  RECT area = TextArea();
  int width = word_wrap_ ? area.right - area.left : 0;
  UINT style = UITEXT_LEFT | UITEXT_TOP | UITEXT_WORDBREAK;
  if (manager_ == nullptr) return EstimateTextSize(text_, FontInfo(font_), width, style).cy;
  return manager_->MeasureText(text_, FontInfo(font_), width, style).cy;
}

int CRichEditUI::GetLineCount() const {
  int line = GetLineHeight();
  int content = ContentHeight();
  return line > 0 && content > 0 ? (content + line / 2) / line : 1;
}

void CRichEditUI::UpdateScrollRange(const RECT&, int) {
  if (!vscroll_) return;
  RECT area = TextArea();
  int content = ContentHeight();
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
  if (event.Type == UIEVENT_KEYDOWN && vscroll_) {
    // Keys scroll the text as the wheel does.
    int step = 0;
    if (event.chKey == VK_UP) step = -GetLineHeight();
    else if (event.chKey == VK_DOWN) step = GetLineHeight();
    else if (event.chKey == VK_PRIOR || event.chKey == VK_NEXT) {
      RECT area = TextArea();
      step = (event.chKey == VK_PRIOR ? -1 : 1) * (area.bottom - area.top);
    } else if (event.chKey == VK_HOME) step = -vscroll_->GetScrollRange();
    else if (event.chKey == VK_END) step = vscroll_->GetScrollRange();
    if (step != 0) vscroll_->SetScrollPos(vscroll_->GetScrollPos() + step);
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
      area.bottom = area.top + ContentHeight();
    }
    render.DrawText(area, text_, text_color_, FontInfo(font_), UITEXT_LEFT | UITEXT_TOP | UITEXT_WORDBREAK);
    render.PopClip();
  }
  if (vscroll_ && vscroll_->IsVisible()) vscroll_->DoPaint(render);
}

}  // namespace DuiLib
