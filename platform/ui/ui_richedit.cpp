#include "ui_richedit.h"

#include "rtf_text.h"
#include "ui_attributes.h"
#include "ui_controls.h"
#include "ui_manager.h"

#include "host_text.h"
#include "machine.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

namespace DuiLib {

namespace {

// Laid-out heights stay below this, so that no sum of two overflows.
const long long kHeightLimit = INT_MAX / 2;

bool SameFont(const TFontInfoUI* font, const TFontInfoUI& kept) {
  TFontInfoUI none;
  const TFontInfoUI& f = font != nullptr ? *font : none;
  return f.id == kept.id && f.sFontName == kept.sFontName && f.iSize == kept.iSize && f.bBold == kept.bBold &&
         f.bUnderline == kept.bUnderline && f.bItalic == kept.bItalic;
}

// The text cut after `limit` characters (never inside a UTF-16 pair), then
// an ellipsis.
std::wstring ShownText(const std::wstring& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t cut = limit;
  if (cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
  return text.substr(0, cut) + L"\u2026";
}

}  // namespace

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
  std::wstring shown = ShownText(text_.str(), ShownTextLimit);
  if (shown != shown_) {
    shown_.swap(shown);
    laid_out_ = false;
  }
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

SIZE CRichEditUI::Measure(const CDuiString& text, int width, UINT style) const {
  if (manager_ == nullptr) return EstimateTextSize(text, FontInfo(font_), width, style);
  return manager_->MeasureText(text, FontInfo(font_), width, style);
}

UINT CRichEditUI::TextStyle() const { return UITEXT_LEFT | UITEXT_TOP | (word_wrap_ ? UITEXT_WORDBREAK : 0); }

void CRichEditUI::EnsureLayout() const {
  RECT area = TextArea();
  int width = word_wrap_ ? area.right - area.left : 0;
  const TFontInfoUI* font = FontInfo(font_);
  bool measured = manager_ != nullptr;
  if (laid_out_ && width == layout_width_ && measured == layout_measured_ && SameFont(font, layout_font_)) return;

  laid_out_ = true;
  layout_width_ = width;
  layout_measured_ = measured;
  layout_font_ = font != nullptr ? *font : TFontInfoUI();
  ++layout_count_;
  // The distance from one line to the next.
  line_height_ = Measure(CDuiString(L"国\n国"), 0, UITEXT_WORDBREAK).cy - Measure(CDuiString(L"国"), 0, UITEXT_WORDBREAK).cy;

  // Each paragraph on its own (a layout of many paragraphs at once takes
  // time that grows with the square of their number); a short paragraph
  // that repeats is measured once.
  paragraphs_.clear();
  std::unordered_map<std::wstring, int> heights;
  const size_t kRepeatedLength = 64;
  long long top = 0;
  if (!shown_.empty()) {
    size_t start = 0;
    for (;;) {
      size_t end = shown_.find(L'\n', start);
      size_t length = (end == std::wstring::npos ? shown_.size() : end) - start;
      std::wstring paragraph = shown_.substr(start, length);
      int height;
      auto known = length <= kRepeatedLength ? heights.find(paragraph) : heights.end();
      if (known != heights.end()) {
        height = known->second;
      } else {
        height = Measure(CDuiString(paragraph), width, TextStyle()).cy;
        if (length <= kRepeatedLength) heights.emplace(std::move(paragraph), height);
      }
      height = static_cast<int>(std::min<long long>(std::max(height, 0), kHeightLimit - top));
      paragraphs_.push_back(Paragraph{start, length, static_cast<int>(top), height});
      top += height;
      if (end == std::wstring::npos) break;
      start = end + 1;
    }
  }
  content_height_ = static_cast<int>(top);
}

int CRichEditUI::GetLineHeight() const {
  EnsureLayout();
  return line_height_;
}

int CRichEditUI::ContentHeight() const {
  EnsureLayout();
  return content_height_;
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
  if (!shown_.empty()) {
    RECT area = TextArea();
    render.PushClip(area);
    EnsureLayout();
    // Only the paragraphs in view.
    int scroll = vscroll_ ? vscroll_->GetScrollPos() : 0;
    int visible = area.bottom - area.top;
    auto first = std::upper_bound(paragraphs_.begin(), paragraphs_.end(), scroll,
                                  [](int y, const Paragraph& p) { return y < p.top + p.height; });
    for (auto p = first; p != paragraphs_.end() && p->top - scroll < visible; ++p) {
      if (p->length == 0 || p->height <= 0) continue;
      LONG y = area.top + (p->top - scroll);
      RECT rc = {area.left, y, area.right, y + p->height};
      render.DrawText(rc, CDuiString(shown_.substr(p->start, p->length)), text_color_, FontInfo(font_), TextStyle());
    }
    render.PopClip();
  }
  if (vscroll_ && vscroll_->IsVisible()) vscroll_->DoPaint(render);
}

}  // namespace DuiLib
