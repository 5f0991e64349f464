#include "ui_controls.h"

#include "ui_attributes.h"
#include "ui_manager.h"

namespace DuiLib {

namespace {

bool IsClass(LPCWSTR name, LPCWSTR word) { return name != nullptr && wcscmp(name, word) == 0; }

// "left|center|right" and "top|vcenter|bottom" words of the "align" and
// "valign" attributes.
UINT AlignStyle(UINT style, LPCWSTR value, bool vertical) {
  std::wstring v(value != nullptr ? value : L"");
  if (!vertical) {
    style &= ~static_cast<UINT>(UITEXT_CENTER | UITEXT_RIGHT);
    if (v == L"center") style |= UITEXT_CENTER;
    else if (v == L"right") style |= UITEXT_RIGHT;
  } else {
    style &= ~static_cast<UINT>(UITEXT_VCENTER | UITEXT_BOTTOM);
    if (v == L"vcenter" || v == L"center") style |= UITEXT_VCENTER;
    else if (v == L"bottom") style |= UITEXT_BOTTOM;
  }
  return style;
}

}  // namespace

// Label

LPCWSTR CLabelUI::GetClass() const { return L"Label"; }

void* CLabelUI::GetInterface(LPCWSTR name) {
  return IsClass(name, L"Label") ? this : CControlUI::GetInterface(name);
}

void CLabelUI::SetTextColor(DWORD argb) {
  text_color_ = argb;
  Invalidate();
}

void CLabelUI::SetDisabledTextColor(DWORD argb) {
  disabled_text_color_ = argb;
  Invalidate();
}

void CLabelUI::SetFont(int index) {
  font_ = index;
  Invalidate();
}

void CLabelUI::SetTextStyle(UINT style) {
  text_style_ = style;
  Invalidate();
}

void CLabelUI::SetTextPadding(RECT rc) {
  text_padding_ = rc;
  Invalidate();
}

void CLabelUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
  std::wstring key(name);
  if (key == L"textcolor") SetTextColor(ParseColorAttribute(value));
  else if (key == L"disabledtextcolor") SetDisabledTextColor(ParseColorAttribute(value));
  else if (key == L"font") SetFont(ParseIntAttribute(value));
  else if (key == L"textpadding") SetTextPadding(ParseRectAttribute(value));
  else if (key == L"align") SetTextStyle(AlignStyle(text_style_, value, false));
  else if (key == L"valign") SetTextStyle(AlignStyle(text_style_, value, true));
  else if (key == L"wordbreak" || key == L"multiline") {
    if (ParseBoolAttribute(value)) SetTextStyle((text_style_ | UITEXT_WORDBREAK) & ~static_cast<UINT>(UITEXT_SINGLELINE));
    else SetTextStyle((text_style_ | UITEXT_SINGLELINE) & ~static_cast<UINT>(UITEXT_WORDBREAK));
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

RECT CLabelUI::TextRect() const {
  return RECT{pos_.left + text_padding_.left, pos_.top + text_padding_.top, pos_.right - text_padding_.right,
              pos_.bottom - text_padding_.bottom};
}

void CLabelUI::DoPaint(IUIRender& render) {
  PaintBackground(render);
  if (!text_.IsEmpty()) {
    render.DrawText(TextRect(), text_, enabled_ ? text_color_ : disabled_text_color_, FontInfo(font_), text_style_);
  }
}

// Text

CTextUI::CTextUI() { text_style_ = UITEXT_LEFT | UITEXT_TOP | UITEXT_WORDBREAK; }

LPCWSTR CTextUI::GetClass() const { return L"Text"; }

void* CTextUI::GetInterface(LPCWSTR name) {
  return IsClass(name, L"Text") ? this : CLabelUI::GetInterface(name);
}

// Button

LPCWSTR CButtonUI::GetClass() const { return L"Button"; }

void* CButtonUI::GetInterface(LPCWSTR name) {
  return IsClass(name, L"Button") ? this : CLabelUI::GetInterface(name);
}

void CButtonUI::SetImage(CDuiString& slot, LPCWSTR image) {
  slot = ParseImageName(image);
  if (manager_ != nullptr) manager_->CheckImage(slot);
  Invalidate();
}

void CButtonUI::SetNormalImage(LPCWSTR image) { SetImage(normal_image_, image); }
void CButtonUI::SetHotImage(LPCWSTR image) { SetImage(hot_image_, image); }
void CButtonUI::SetPushedImage(LPCWSTR image) { SetImage(pushed_image_, image); }
void CButtonUI::SetDisabledImage(LPCWSTR image) { SetImage(disabled_image_, image); }

void CButtonUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
  std::wstring key(name);
  if (key == L"normalimage") SetNormalImage(value);
  else if (key == L"hotimage") SetHotImage(value);
  else if (key == L"pushedimage") SetPushedImage(value);
  else if (key == L"disabledimage") SetDisabledImage(value);
  else CLabelUI::SetAttribute(name, value);
}

void CButtonUI::GetImageNames(std::vector<CDuiString>& names) const {
  CLabelUI::GetImageNames(names);
  for (const CDuiString* image : {&normal_image_, &hot_image_, &pushed_image_, &disabled_image_}) {
    if (!image->IsEmpty()) names.push_back(*image);
  }
}

void CButtonUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (enabled_ && PointInRect(pos_, event.ptMouse)) {
        pushed_ = true;
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      if (pushed_) {
        pushed_ = false;
        Invalidate();
        if (PointInRect(pos_, event.ptMouse)) Activate();
      }
      return;
    case UIEVENT_MOUSEENTER:
      if (enabled_) {
        hot_ = true;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      hot_ = false;
      Invalidate();
      return;
    default:
      CLabelUI::DoEvent(event);
  }
}

bool CButtonUI::Activate() {
  if (!CLabelUI::Activate()) return false;
  if (manager_ != nullptr) manager_->SendNotify(this, L"click");
  return true;
}

void CButtonUI::DoPaint(IUIRender& render) {
  PaintBackground(render);
  const CDuiString* image = &normal_image_;
  if (!enabled_ && !disabled_image_.IsEmpty()) image = &disabled_image_;
  else if (pushed_ && !pushed_image_.IsEmpty()) image = &pushed_image_;
  else if (hot_ && !hot_image_.IsEmpty()) image = &hot_image_;
  if (!image->IsEmpty()) render.DrawImage(pos_, *image);
  if (!text_.IsEmpty()) {
    render.DrawText(TextRect(), text_, enabled_ ? text_color_ : disabled_text_color_, FontInfo(font_), text_style_);
  }
}

// Option

LPCWSTR COptionUI::GetClass() const { return L"Option"; }

void* COptionUI::GetInterface(LPCWSTR name) {
  return IsClass(name, L"Option") ? this : CButtonUI::GetInterface(name);
}

void COptionUI::SetSelectedImage(LPCWSTR image) { SetImage(selected_image_, image); }

void COptionUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
  std::wstring key(name);
  if (key == L"selected") Selected(ParseBoolAttribute(value), false);
  else if (key == L"group") SetGroup(value);
  else if (key == L"selectedimage") SetSelectedImage(value);
  else CButtonUI::SetAttribute(name, value);
}

void COptionUI::GetImageNames(std::vector<CDuiString>& names) const {
  CButtonUI::GetImageNames(names);
  if (!selected_image_.IsEmpty()) names.push_back(selected_image_);
}

bool COptionUI::Activate() {
  if (!CButtonUI::Activate()) return false;
  if (!group_.IsEmpty()) Selected(true);
  else Selected(!selected_);
  return true;
}

void COptionUI::Selected(bool selected, bool triggerEvent) {
  if (selected_ == selected) return;
  selected_ = selected;
  Invalidate();
  if (selected_ && !group_.IsEmpty() && manager_ != nullptr && manager_->GetRoot() != nullptr) {
    manager_->GetRoot()->ForEach([&](CControlUI* other) {
      if (other == this) return;
      auto* option = static_cast<COptionUI*>(other->GetInterface(L"Option"));
      if (option != nullptr && option->GetGroup() == group_) option->Selected(false, triggerEvent);
    });
  }
  if (triggerEvent && manager_ != nullptr) manager_->SendNotify(this, L"selectchanged");
}

void COptionUI::DoPaint(IUIRender& render) {
  if (selected_ && !selected_image_.IsEmpty()) {
    PaintBackground(render);
    render.DrawImage(pos_, selected_image_);
    if (!text_.IsEmpty()) render.DrawText(TextRect(), text_, text_color_, FontInfo(font_), text_style_);
    return;
  }
  CButtonUI::DoPaint(render);
}

// CheckBox

LPCWSTR CCheckBoxUI::GetClass() const { return L"CheckBox"; }

void* CCheckBoxUI::GetInterface(LPCWSTR name) {
  return IsClass(name, L"CheckBox") ? this : COptionUI::GetInterface(name);
}

// Edit

LPCWSTR CEditUI::GetClass() const { return L"Edit"; }

void* CEditUI::GetInterface(LPCWSTR name) {
  return IsClass(name, L"Edit") ? this : CLabelUI::GetInterface(name);
}

void CEditUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
  std::wstring key(name);
  if (key == L"readonly") SetReadOnly(ParseBoolAttribute(value));
  else if (key == L"maxchar") SetMaxChar(ParseIntAttribute(value));
  else CLabelUI::SetAttribute(name, value);
}

void CEditUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_BUTTONDOWN) {
    if (enabled_) SetFocus();
    return;
  }
  if (event.Type == UIEVENT_CHAR) {
    if (read_only_ || !enabled_) return;
    wchar_t ch = event.chKey;
    if (ch == L'\r') {
      if (manager_ != nullptr) manager_->SendNotify(this, L"return");
      return;
    }
    std::wstring text = text_.str();
    if (ch == L'\b') {
      if (text.empty()) return;
      text.pop_back();
    } else if (ch >= 0x20 && ch != 0x7F && GetText().GetLength() < max_char_) {
      text += ch;
    } else {
      return;
    }
    SetText(text.c_str());
    if (manager_ != nullptr) manager_->SendNotify(this, L"textchanged");
    return;
  }
  CLabelUI::DoEvent(event);
}

// Progress

LPCWSTR CProgressUI::GetClass() const { return L"Progress"; }

void* CProgressUI::GetInterface(LPCWSTR name) {
  return IsClass(name, L"Progress") ? this : CLabelUI::GetInterface(name);
}

void CProgressUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
  std::wstring key(name);
  if (key == L"min") SetMinValue(ParseIntAttribute(value));
  else if (key == L"max") SetMaxValue(ParseIntAttribute(value));
  else if (key == L"value") SetValue(ParseIntAttribute(value));
  else if (key == L"foreimage") SetForeImage(value);
  else if (key == L"forecolor") {
    fore_color_ = ParseColorAttribute(value);
    Invalidate();
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

void CProgressUI::SetMinValue(int value) {
  min_ = value;
  if (max_ < min_) max_ = min_;
  SetValue(value_);
}

void CProgressUI::SetMaxValue(int value) {
  max_ = value;
  if (min_ > max_) min_ = max_;
  SetValue(value_);
}

void CProgressUI::SetValue(int value) {
  if (value < min_) value = min_;
  if (value > max_) value = max_;
  if (value == value_) return;
  value_ = value;
  Invalidate();
}

void CProgressUI::SetForeImage(LPCWSTR image) {
  fore_image_ = ParseImageName(image);
  if (manager_ != nullptr) manager_->CheckImage(fore_image_);
  Invalidate();
}

void CProgressUI::GetImageNames(std::vector<CDuiString>& names) const {
  CLabelUI::GetImageNames(names);
  if (!fore_image_.IsEmpty()) names.push_back(fore_image_);
}

void CProgressUI::DoPaint(IUIRender& render) {
  PaintBackground(render);
  if (max_ > min_ && value_ > min_) {
    RECT done = pos_;
    done.right = pos_.left + static_cast<LONG>(static_cast<long long>(GetWidth()) * (value_ - min_) / (max_ - min_));
    if ((fore_color_ >> 24) != 0) render.FillRect(done, fore_color_);
    if (!fore_image_.IsEmpty()) render.DrawImage(done, fore_image_);
  }
  if (!text_.IsEmpty()) render.DrawText(TextRect(), text_, text_color_, FontInfo(font_), text_style_);
}

// ScrollBar

LPCWSTR CScrollBarUI::GetClass() const { return L"ScrollBar"; }

void* CScrollBarUI::GetInterface(LPCWSTR name) {
  return IsClass(name, L"ScrollBar") ? this : CControlUI::GetInterface(name);
}

void CScrollBarUI::SetScrollRange(int range) {
  range_ = range > 0 ? range : 0;
  if (scroll_pos_ > range_) scroll_pos_ = range_;
  Invalidate();
}

void CScrollBarUI::SetScrollPos(int pos) {
  if (pos < 0) pos = 0;
  if (pos > range_) pos = range_;
  if (pos == scroll_pos_) return;
  scroll_pos_ = pos;
  if (owner_ != nullptr) owner_->SetPos(owner_->GetPos());
}

void CScrollBarUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_BUTTONDOWN && enabled_) {
    int middle = (pos_.top + pos_.bottom) / 2;
    SetScrollPos(scroll_pos_ + (event.ptMouse.y < middle ? -line_size_ : line_size_));
    return;
  }
  CControlUI::DoEvent(event);
}

void CScrollBarUI::DoPaint(IUIRender& render) {
  PaintBackground(render);
  if (range_ <= 0) return;
  int height = GetHeight();
  int thumb = height * height / (height + range_);
  if (thumb < 8) thumb = 8;
  RECT rc = pos_;
  rc.top = pos_.top + static_cast<LONG>(static_cast<long long>(height - thumb) * scroll_pos_ / range_);
  rc.bottom = rc.top + thumb;
  render.FillRect(rc, 0xFFC0C0C0);
}

}  // namespace DuiLib
