/*
 * Implements the basic controls on top of CLabelUI or CControlUI. Markup attributes reach
 * SetAttribute, which matches names it knows and passes the rest to its base class. Most setters
 * store the value and call Invalidate, so the next paint shows it. GetInterface chains from the
 * most derived class upward, so asking a button for "Label" still returns the object. Buttons turn
 * a press and release inside them into Activate and "click"; options build group selection on
 * that. The edit keeps caret, anchor and horizontal scroll consistent through MoveCaret,
 * ReplaceSelection and KeepCaretVisible, and the scroll bar re-lays out its owner when its
 * position changes.
 */
#include "ui_controls.h"

#include "ui_attributes.h"
#include "ui_manager.h"

#include <algorithm>

namespace DuiLib {

namespace {

// Exact class-name match used by every GetInterface here; a null name never matches, so the lookup
// falls through to the base class.
bool IsClass(LPCWSTR name, LPCWSTR word) { return name != nullptr && wcscmp(name, word) == 0; }

// "left|center|right" and "top|vcenter|bottom" words of the "align" and
// "valign" attributes.
UINT AlignStyle(UINT style, LPCWSTR value, bool vertical) {
  // A null value is read as empty; it matches no word, so it only clears the alignment bits and
  // leaves left or top alignment.
  std::wstring v(value != nullptr ? value : L"");
  if (!vertical) {
    // Both bits are cleared first so a later attribute replaces an earlier one; "align=right"
    // after "align=center" gives right alone, not both.
    style &= ~static_cast<UINT>(UITEXT_CENTER | UITEXT_RIGHT);
    if (v == L"center") style |= UITEXT_CENTER;
    else if (v == L"right") style |= UITEXT_RIGHT;
  } else {
    style &= ~static_cast<UINT>(UITEXT_VCENTER | UITEXT_BOTTOM);
    // The vertical attribute takes "center" as well as "vcenter".
    if (v == L"vcenter" || v == L"center") style |= UITEXT_VCENTER;
    else if (v == L"bottom") style |= UITEXT_BOTTOM;
  }
  return style;
}

}  // namespace

// Label

LPCWSTR CLabelUI::GetClass() const { return L"Label"; }

// Returns this for "Label" and otherwise defers to CControlUI, so a caller can cast the result to
// the class it named.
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

// Unmatched names go to CControlUI::SetAttribute, and the derived controls call this as their
// fallback, so they all accept the label attributes.
void CLabelUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
  std::wstring key(name);
  if (key == L"textcolor") SetTextColor(ParseColorAttribute(value));
  else if (key == L"disabledtextcolor") SetDisabledTextColor(ParseColorAttribute(value));
  else if (key == L"font") SetFont(ParseIntAttribute(value));
  else if (key == L"textpadding") SetTextPadding(ParseRectAttribute(value));
  else if (key == L"align") SetTextStyle(AlignStyle(text_style_, value, false));
  else if (key == L"valign") SetTextStyle(AlignStyle(text_style_, value, true));
  else if (key == L"endellipsis") {
    // Only the ellipsis bit changes; alignment and line bits are kept.
    if (ParseBoolAttribute(value)) SetTextStyle(text_style_ | UITEXT_END_ELLIPSIS);
    else SetTextStyle(text_style_ & ~static_cast<UINT>(UITEXT_END_ELLIPSIS));
  } else if (key == L"wordbreak" || key == L"multiline") {
    // "wordbreak" and "multiline" are the same switch, and the two line bits are kept exclusive:
    // turning one on clears the other.
    if (ParseBoolAttribute(value)) SetTextStyle((text_style_ | UITEXT_WORDBREAK) & ~static_cast<UINT>(UITEXT_SINGLELINE));
    else SetTextStyle((text_style_ | UITEXT_SINGLELINE) & ~static_cast<UINT>(UITEXT_WORDBREAK));
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

// Shrinks the control rectangle by the padding on each side; pos 0,0,100,30 with padding 4,2,4,2
// gives 4,2,96,28.
RECT CLabelUI::TextRect() const {
  return RECT{pos_.left + text_padding_.left, pos_.top + text_padding_.top, pos_.right - text_padding_.right,
              pos_.bottom - text_padding_.bottom};
}

// The background is painted first so the text lands on top; enabled_ picks between the two text
// colours.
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

// Shared by all state images: the full description is stored, and with a manager the parsed image
// name is passed to CheckImage; without a manager it is only stored.
void CButtonUI::SetImage(CDuiString& slot, LPCWSTR image) {
  // The whole description is kept for drawing (source, corner, dest).
  slot = image;
  if (manager_ != nullptr) manager_->CheckImage(ParseImageName(image));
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

// Base names come first, then the name of each non-empty state image; duplicates are not filtered.
void CButtonUI::GetImageNames(std::vector<CDuiString>& names) const {
  CLabelUI::GetImageNames(names);
  for (const CDuiString* image : {&normal_image_, &hot_image_, &pushed_image_, &disabled_image_}) {
    if (!image->IsEmpty()) names.push_back(ParseImageName(image->GetData()));
  }
}

// A press counts only when enabled and inside the control; a release clears pushed_ and activates
// only if the pointer is still inside, so moving off before releasing cancels the click.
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
        // A release with no earlier press does nothing, because pushed_ is still false.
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
      // Leaving clears hot_ even when disabled, so a control disabled while hot does not stay hot.
      hot_ = false;
      Invalidate();
      return;
    default:
      CLabelUI::DoEvent(event);
  }
}

// The base Activate decides whether the activation counts; on false no "click" is sent, and
// derived overrides stop before their own effects.
bool CButtonUI::Activate() {
  if (!CLabelUI::Activate()) return false;
  if (manager_ != nullptr) manager_->SendNotify(this, L"click");
  return true;
}

void CButtonUI::DoPaint(IUIRender& render) {
  PaintBackground(render);
  const CDuiString* image = &normal_image_;
  // Priority is disabled, pushed, hot, normal, and a state with an empty image falls through:
  // pushed with no pushed image but a hot image shows the hot image.
  if (!enabled_ && !disabled_image_.IsEmpty()) image = &disabled_image_;
  else if (pushed_ && !pushed_image_.IsEmpty()) image = &pushed_image_;
  else if (hot_ && !hot_image_.IsEmpty()) image = &hot_image_;
  // The image is drawn into the whole control rectangle; the text then goes into the padded text
  // rectangle.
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
  // The attribute changes state without a notification, but a selection in a group still deselects
  // the group's other members.
  if (key == L"selected") Selected(ParseBoolAttribute(value), false);
  else if (key == L"group") SetGroup(value);
  else if (key == L"selectedimage") SetSelectedImage(value);
  else CButtonUI::SetAttribute(name, value);
}

void COptionUI::GetImageNames(std::vector<CDuiString>& names) const {
  CButtonUI::GetImageNames(names);
  if (!selected_image_.IsEmpty()) names.push_back(ParseImageName(selected_image_.GetData()));
}

// Runs after the base has sent "click". A grouped option only turns on, so clicking the selected
// one keeps it on; an ungrouped one toggles.
bool COptionUI::Activate() {
  if (!CButtonUI::Activate()) return false;
  if (!group_.IsEmpty()) Selected(true);
  else Selected(!selected_);
  return true;
}

void COptionUI::Selected(bool selected, bool triggerEvent) {
  // Returning on no change ends the group walk: peers that are already unselected return here at
  // once.
  if (selected_ == selected) return;
  selected_ = selected;
  Invalidate();
  // Only a selection clears the group. The walk covers the whole tree from the root and deselects
  // every other control that answers "Option" and has the same group name, passing triggerEvent on
  // to them.
  if (selected_ && !group_.IsEmpty() && manager_ != nullptr && manager_->GetRoot() != nullptr) {
    manager_->GetRoot()->ForEach([&](CControlUI* other) {
      if (other == this) return;
      auto* option = static_cast<COptionUI*>(other->GetInterface(L"Option"));
      if (option != nullptr && option->GetGroup() == group_) option->Selected(false, triggerEvent);
    });
  }
  // Sent after the group is updated, so the peers' "selectchanged" notifications come before this
  // one.
  if (triggerEvent && manager_ != nullptr) manager_->SendNotify(this, L"selectchanged");
}

void COptionUI::DoPaint(IUIRender& render) {
  // The selected image replaces the state images; without one, painting falls back to the button
  // look, which does not reflect selected_.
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

// Caret and anchor both go to the end, so nothing is selected. The scroll resets to 0, and
// KeepCaretVisible then scrolls forward if the text is wider than the field.
void CEditUI::SetText(LPCWSTR text) {
  CLabelUI::SetText(text);
  caret_ = anchor_ = text_.GetLength();
  scroll_x_ = 0;
  KeepCaretVisible();
}

// Both ends are clamped to [0, length] and may be in either order; SetSel(5, 2) selects backward
// with the caret at 2.
void CEditUI::SetSel(int anchor, int caret) {
  int length = text_.GetLength();
  anchor_ = std::max(0, std::min(anchor, length));
  caret_ = std::max(0, std::min(caret, length));
  KeepCaretVisible();
  Invalidate();
}

// Normalises to start <= end; either pointer may be null.
void CEditUI::GetSel(int* start, int* end) const {
  if (start != nullptr) *start = std::min(anchor_, caret_);
  if (end != nullptr) *end = std::max(anchor_, caret_);
}

// Width of the first `count` characters in the edit's font.
int CEditUI::TextWidth(int count) const {
  // Measures the prefix as one line through the manager. Without a manager every width is 0, so
  // IndexAt returns 0 and no scrolling happens.
  if (count <= 0 || manager_ == nullptr) return 0;
  return manager_->MeasureText(CDuiString(text_.str().substr(0, static_cast<size_t>(count))), FontInfo(font_), 0,
                               UITEXT_SINGLELINE)
      .cx;
}

// The character boundary nearest to a client x.
int CEditUI::IndexAt(int x) const {
  // The offset is in scrolled text coordinates. Each boundary is measured in turn and a tie keeps
  // the earlier one. With prefix widths 7, 14, 21 and offset 10, the distances are 10, 3, 4, 11,
  // giving index 1.
  int offset = x - TextRect().left + scroll_x_;
  int best = 0, best_distance = offset < 0 ? -offset : offset;
  for (int i = 1; i <= text_.GetLength(); ++i) {
    int distance = TextWidth(i) - offset;
    if (distance < 0) distance = -distance;
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

void CEditUI::MoveCaret(int caret, bool select) {
  caret_ = std::max(0, std::min(caret, text_.GetLength()));
  // Without select the anchor follows the caret and the selection collapses.
  if (!select) anchor_ = caret_;
  KeepCaretVisible();
  Invalidate();
}

// Scrolls the text sideways so that the caret stays inside the field.
void CEditUI::KeepCaretVisible() {
  RECT rc = TextRect();
  int width = rc.right - rc.left;
  // A zero or negative text width leaves the scroll unchanged.
  if (width <= 0) return;
  int x = TextWidth(caret_);
  // The width - 1 keeps the one-pixel caret inside. With width 100, caret x 150 and scroll 0, the
  // scroll becomes 51 and the caret is drawn at 99.
  if (x - scroll_x_ > width - 1) scroll_x_ = x - width + 1;
  // A caret left of the visible part scrolls back so it sits at the left edge.
  if (x - scroll_x_ < 0) scroll_x_ = x;
  if (scroll_x_ < 0) scroll_x_ = 0;
}

// Empty with deletes the selection, and text inserted over a selection replaces it. The max_char_
// limit is checked by the caller, not here.
void CEditUI::ReplaceSelection(const std::wstring& with) {
  int start, end;
  GetSel(&start, &end);
  std::wstring text = text_.str();
  text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), with);
  // The base SetText is used so that the caret lands after the inserted text instead of at the
  // end, and the scroll is not reset.
  CLabelUI::SetText(text.c_str());
  caret_ = anchor_ = start + static_cast<int>(with.size());
  KeepCaretVisible();
  Invalidate();
  if (manager_ != nullptr) manager_->SendNotify(this, L"textchanged");
}

void CEditUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (!enabled_) return;
      SetFocus();
      // Shift+click keeps the old anchor and extends the selection; selecting_ lets a later mouse
      // move extend it.
      MoveCaret(IndexAt(event.ptMouse.x), (event.wKeyState & MK_SHIFT) != 0);
      selecting_ = true;
      return;
    case UIEVENT_MOUSEMOVE:
      if (selecting_) MoveCaret(IndexAt(event.ptMouse.x), true);
      return;
    case UIEVENT_BUTTONUP:
      selecting_ = false;
      return;
    case UIEVENT_KILLFOCUS:
      selecting_ = false;
      // Losing focus collapses the selection to the caret; the break lets CLabelUI also see the
      // event.
      anchor_ = caret_;
      Invalidate();
      break;
    case UIEVENT_SETFOCUS:
      Invalidate();
      break;
    case UIEVENT_KEYDOWN: {
      bool shift = (event.wKeyState & MK_SHIFT) != 0;
      int start, end;
      GetSel(&start, &end);
      switch (event.chKey) {
        case VK_LEFT:
          // Left or Right without Shift collapses a selection to its near edge; otherwise the
          // caret moves by one, and MoveCaret clamps it at the ends.
          MoveCaret(start != end && !shift ? start : caret_ - 1, shift);
          return;
        case VK_RIGHT:
          MoveCaret(start != end && !shift ? end : caret_ + 1, shift);
          return;
        case VK_HOME:
          MoveCaret(0, shift);
          return;
        case VK_END:
          MoveCaret(text_.GetLength(), shift);
          return;
        case VK_DELETE:
          if (read_only_) return;
          // With nothing selected, the next character is selected and then removed through
          // ReplaceSelection, so "textchanged" is still sent; at the end of the text nothing
          // happens.
          if (start == end) {
            if (end >= text_.GetLength()) return;
            anchor_ = start;
            caret_ = end + 1;
          }
          ReplaceSelection(L"");
          return;
        default:
          // Other keys are consumed here and never reach CLabelUI.
          return;
      }
    }
    case UIEVENT_CHAR: {
      if (read_only_ || !enabled_) return;
      wchar_t ch = event.chKey;
      // Return only notifies and inserts nothing, since the field has one line.
      if (ch == L'\r') {
        if (manager_ != nullptr) manager_->SendNotify(this, L"return");
        return;
      }
      int start, end;
      GetSel(&start, &end);
      if (ch == L'\b') {
        // Backspace with nothing selected selects the previous character; at index 0 it does
        // nothing.
        if (start == end) {
          if (start == 0) return;
          anchor_ = start - 1;
          caret_ = end;
        }
        ReplaceSelection(L"");
      } else if (ch >= 0x20 && ch != 0x7F && text_.GetLength() - (end - start) < max_char_) {
        ReplaceSelection(std::wstring(1, ch));
      }
      return;
    }
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void CEditUI::DoPaint(IUIRender& render) {
  PaintBackground(render);
  RECT rc = TextRect();
  // Clipping to the text rectangle keeps scrolled text, selection and caret out of the padding;
  // PopClip at the end balances it.
  render.PushClip(rc);
  int start, end;
  GetSel(&start, &end);
  if (focused_ && start != end) {
    // The selection spans the two prefix widths minus the scroll, inset 2 px vertically, and is
    // shown only while focused.
    RECT sel = {rc.left + TextWidth(start) - scroll_x_, rc.top + 2, rc.left + TextWidth(end) - scroll_x_,
                rc.bottom - 2};
    render.FillRect(sel, 0xFF3A75C4);
  }
  if (!text_.IsEmpty()) {
    RECT shifted = rc;
    shifted.left -= scroll_x_;
    // Drawing is forced to one line and left alignment, since the scroll and caret offsets assume
    // the text starts at the left; word break and ellipsis are dropped.
    UINT style = (text_style_ & ~static_cast<UINT>(UITEXT_CENTER | UITEXT_RIGHT | UITEXT_WORDBREAK |
                                                   UITEXT_END_ELLIPSIS)) |
                 UITEXT_SINGLELINE;
    render.DrawText(shifted, text_, enabled_ ? text_color_ : disabled_text_color_, FontInfo(font_), style);
  }
  if (focused_ && enabled_ && !read_only_) {
    // The caret: a line as tall as the text.
    const TFontInfoUI* font = FontInfo(font_);
    // With no font info the height is 12 + 4; the caret is centred vertically and its colour has
    // its alpha forced to full.
    int height = (font != nullptr ? font->iSize : 12) + 4;
    int x = rc.left + TextWidth(caret_) - scroll_x_;
    int top = (rc.top + rc.bottom - height) / 2;
    render.FillRect(RECT{x, top, x + 1, top + height}, text_color_ | 0xFF000000);
  }
  render.PopClip();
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
  // Raising the minimum above the maximum drags the maximum up; SetValue then re-clamps. With
  // 0..100 and value 50, SetMinValue(80) makes the value 80.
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
  // An unchanged value after clamping skips the repaint.
  if (value == value_) return;
  value_ = value;
  Invalidate();
}

void CProgressUI::SetForeImage(LPCWSTR image) {
  fore_image_ = image;
  if (manager_ != nullptr) manager_->CheckImage(ParseImageName(image));
  Invalidate();
}

void CProgressUI::GetImageNames(std::vector<CDuiString>& names) const {
  CLabelUI::GetImageNames(names);
  if (!fore_image_.IsEmpty()) names.push_back(ParseImageName(fore_image_.GetData()));
}

void CProgressUI::DoPaint(IUIRender& render) {
  PaintBackground(render);
  // Nothing is filled when the range is empty or the value is at the minimum. The width is
  // computed in 64 bits: width 200, 0..100 and value 25 give 50 px.
  if (max_ > min_ && value_ > min_) {
    RECT done = pos_;
    done.right = pos_.left + static_cast<LONG>(static_cast<long long>(GetWidth()) * (value_ - min_) / (max_ - min_));
    // A fore colour whose alpha byte is zero, as by default, is not painted.
    if ((fore_color_ >> 24) != 0) render.FillRect(done, fore_color_);
    // The fore image is laid over the whole bar and cut at the value, so
    // it is shown as drawn, never squeezed.
    if (!fore_image_.IsEmpty()) {
      render.PushClip(done);
      render.DrawImage(pos_, fore_image_);
      render.PopClip();
    }
  }
  if (!text_.IsEmpty()) render.DrawText(TextRect(), text_, text_color_, FontInfo(font_), text_style_);
}

// ScrollBar

LPCWSTR CScrollBarUI::GetClass() const { return L"ScrollBar"; }

void* CScrollBarUI::GetInterface(LPCWSTR name) {
  return IsClass(name, L"ScrollBar") ? this : CControlUI::GetInterface(name);
}

void CScrollBarUI::SetScrollRange(int range) {
  // A negative range becomes 0, and the position is pulled back inside the new range.
  range_ = range > 0 ? range : 0;
  if (scroll_pos_ > range_) scroll_pos_ = range_;
  Invalidate();
}

void CScrollBarUI::SetScrollPos(int pos) {
  if (pos < 0) pos = 0;
  if (pos > range_) pos = range_;
  if (pos == scroll_pos_) return;
  scroll_pos_ = pos;
  // Re-applies the owner's own position, so the owner gets a SetPos call with the new scroll
  // position in place; the bar itself is not invalidated here.
  if (owner_ != nullptr) owner_->SetPos(owner_->GetPos());
}

RECT CScrollBarUI::ThumbRect() const {
  // With nothing to scroll the thumb has zero height, so a press in DoEvent never starts a drag.
  if (range_ <= 0) return RECT{pos_.left, pos_.top, pos_.right, pos_.top};
  int height = GetHeight();
  // The thumb is height squared over (height + range), kept between 8 and height. With height 200
  // and range 600 the thumb is 50; at position 300 its top is 150 * 300 / 600 = 75 below the track
  // top.
  int thumb = static_cast<int>(static_cast<long long>(height) * height / (height + range_));
  if (thumb < 8) thumb = 8;
  if (thumb > height) thumb = height;
  RECT rc = pos_;
  rc.top = pos_.top + static_cast<LONG>(static_cast<long long>(height - thumb) * scroll_pos_ / range_);
  rc.bottom = rc.top + thumb;
  return rc;
}

void CScrollBarUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK: {
      if (!enabled_) return;
      RECT thumb = ThumbRect();
      if (event.ptMouse.y >= thumb.top && event.ptMouse.y < thumb.bottom) {
        dragging_ = true;
        drag_y_ = event.ptMouse.y;
        drag_pos_ = scroll_pos_;
        Invalidate();
        return;
      }
      // A press off the thumb moves one line toward the press. With range 0, SetScrollPos clamps
      // this back to 0 and nothing changes.
      SetScrollPos(scroll_pos_ + (event.ptMouse.y < thumb.top ? -line_size_ : line_size_));
      return;
    }
    case UIEVENT_MOUSEMOVE:
      if (dragging_) {
        // The thumb follows the pointer: its free travel spans the range.
        RECT thumb = ThumbRect();
        // The pointer's movement since the press is scaled from the saved start position, so
        // rounding does not build up. With travel 150, range 600 and a 30 px move, the position
        // moves by 120.
        int travel = GetHeight() - (thumb.bottom - thumb.top);
        if (travel > 0) {
          SetScrollPos(drag_pos_ + static_cast<int>(static_cast<long long>(event.ptMouse.y - drag_y_) * range_ / travel));
        }
      }
      return;
    case UIEVENT_BUTTONUP:
      // Repaints only when a drag ends, since the thumb colour depends on dragging_.
      if (dragging_) Invalidate();
      dragging_ = false;
      return;
    default:
      CControlUI::DoEvent(event);
  }
}

void CScrollBarUI::DoPaint(IUIRender& render) {
  PaintBackground(render);
  // With nothing to scroll only the background is painted; the thumb is inset one pixel on each
  // side.
  if (range_ <= 0) return;
  render.FillRect(pos_, 0x18FFFFFF);
  RECT thumb = ThumbRect();
  thumb.left += 1;
  thumb.right -= 1;
  render.FillRect(thumb, dragging_ ? 0xFFE0E0E0 : 0xFFA0A4B0);
}

}  // namespace DuiLib
