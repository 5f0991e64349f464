/*
 * Implements a scrolling list of one-line text rows. Each row is a button whose presses go to the
 * list instead of its own click handling. The list keeps the selected index, marks that row, and
 * sends "itemselect" and "itemactivate" with the index. A row copies its height, font, colours and
 * padding from the list when it is added, so later attribute changes affect only later rows.
 * Scroll positions are computed from a row's index with the current row height.
 */
#include "ui_text_list.h"

#include "ui_attributes.h"
#include "ui_manager.h"

#include <cwchar>

namespace DuiLib {

// Row

CTextListRowUI::CTextListRowUI(CTextListUI* list, DWORD hotBkColor, DWORD selectedBkColor)
    : list_(list), hot_bk_color_(hotBkColor), selected_bk_color_(selectedBkColor) {}

LPCWSTR CTextListRowUI::GetClass() const { return L"TextListRow"; }

void* CTextListRowUI::GetInterface(LPCWSTR name) {
  if (name != nullptr && wcscmp(name, L"TextListRow") == 0) return this;
  return CButtonUI::GetInterface(name);
}

void CTextListRowUI::SetSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  Invalidate();
}

void CTextListRowUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
      // Neither the press nor the release below reaches CButtonUI::DoEvent, so the button's own
      // handling of the pair does not run.
      if (enabled_) list_->SelectRow(list_->GetItemIndex(this));
      return;
    case UIEVENT_DBLCLICK:
      if (enabled_) {
        int index = list_->GetItemIndex(this);
        list_->SelectRow(index);
        // The window may refill the list while this runs: this row can be
        // gone afterwards, so nothing follows.
        list_->ActivateRow(index);
      }
      return;
    case UIEVENT_BUTTONUP:
      return;
    default:
      CButtonUI::DoEvent(event);
  }
}

void CTextListRowUI::DoPaint(IUIRender& render) {
  // Selection wins over hover. A colour whose alpha byte is zero, like the default hot colour 0,
  // paints no background.
  DWORD bk = selected_ ? selected_bk_color_ : (hot_ ? hot_bk_color_ : 0);
  if ((bk >> 24) != 0) render.FillRect(pos_, bk);
  // The text only: a row has no button images.
  CLabelUI::DoPaint(render);
}

// List

CTextListUI::CTextListUI() { EnableScrollBar(true); }

LPCWSTR CTextListUI::GetClass() const { return L"TextList"; }

void* CTextListUI::GetInterface(LPCWSTR name) {
  if (name != nullptr && wcscmp(name, L"TextList") == 0) return this;
  return CVerticalLayoutUI::GetInterface(name);
}

void CTextListUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
  // The row attributes apply to the rows added afterwards.
  std::wstring key(name);
  // A height of zero or below is stored as 1, so itemheight="0" gives rows one pixel high.
  if (key == L"itemheight") row_height_ = ParseIntAttribute(value) > 0 ? ParseIntAttribute(value) : 1;
  else if (key == L"itemfont") row_font_ = ParseIntAttribute(value);
  else if (key == L"itemtextcolor") row_text_color_ = ParseColorAttribute(value);
  else if (key == L"itemtextpadding") row_text_padding_ = ParseRectAttribute(value);
  else if (key == L"itemhotbkcolor") hot_bk_color_ = ParseColorAttribute(value);
  else if (key == L"itemselectedbkcolor") selected_bk_color_ = ParseColorAttribute(value);
  else CVerticalLayoutUI::SetAttribute(name, value);
}

int CTextListUI::AddRow(LPCWSTR text) {
  auto* row = new CTextListRowUI(this, hot_bk_color_, selected_bk_color_);
  row->SetFixedHeight(row_height_);
  row->SetText(text);
  row->SetFont(row_font_);
  row->SetTextColor(row_text_color_);
  row->SetTextPadding(row_text_padding_);
  Add(row);
  return GetCount() - 1;
}

void CTextListUI::RemoveAllRows() {
  // The index is cleared together with the rows, so it never names a row that is gone. No
  // "itemselect" is sent.
  cur_sel_ = -1;
  RemoveAll();
  if (vscroll_) vscroll_->SetScrollPos(0);
}

CTextListRowUI* CTextListUI::GetRow(int index) const { return static_cast<CTextListRowUI*>(GetItemAt(index)); }

int CTextListUI::FindRow(LPCWSTR text) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (GetItemAt(i)->GetText() == text) return i;
  }
  return -1;
}

bool CTextListUI::SelectRow(int index, bool notify) {
  // -1 is accepted and clears the selection. Any other index out of range changes nothing and
  // returns false.
  if (index < -1 || index >= GetCount()) return false;
  // Choosing the current row again only scrolls it into view and sends nothing.
  if (index == cur_sel_) {
    EnsureVisible(index);
    return true;
  }
  // The rows are marked and scrolled before the notification, so a handler already sees the new
  // index in GetCurSel.
  if (CTextListRowUI* old = GetRow(cur_sel_)) old->SetSelected(false);
  cur_sel_ = index;
  if (CTextListRowUI* row = GetRow(index)) row->SetSelected(true);
  EnsureVisible(index);
  // Clearing with -1 sends wParam as -1 cast to WPARAM, with all bits set.
  if (notify && manager_ != nullptr) manager_->SendNotify(this, L"itemselect", static_cast<WPARAM>(index));
  return true;
}

void CTextListUI::ActivateRow(int index) {
  if (index < 0 || index >= GetCount() || manager_ == nullptr) return;
  manager_->SendNotify(this, L"itemactivate", static_cast<WPARAM>(index));
}

void CTextListUI::EnsureVisible(int index) {
  if (!vscroll_ || index < 0 || index >= GetCount()) return;
  // Rows are all of one height, so the row's place follows from its index.
  RECT area = ChildArea(pos_);
  int view = area.bottom - area.top;
  // A row's top in scroll pixels: index 3, height 24 and padding 2 give 78.
  int top = index * (row_height_ + child_padding_);
  int pos = vscroll_->GetScrollPos();
  // A row above the view is brought to the top, and one below it to the bottom. With a view of 100
  // at position 0 and top 78, 78 + 24 > 100, so the position becomes 2.
  if (top < pos) vscroll_->SetScrollPos(top);
  else if (top + row_height_ > pos + view) vscroll_->SetScrollPos(top + row_height_ - view);
}

void CTextListUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SCROLLWHEEL && vscroll_) {
    // wParam's high word is the wheel distance: positive scrolls up.
    short delta = static_cast<short>(HIWORD(event.wParam));
    // Only the sign of delta counts: each notch moves three rows, so 24-pixel rows move 72 pixels,
    // whatever the distance.
    vscroll_->SetScrollPos(vscroll_->GetScrollPos() + (delta > 0 ? -3 : 3) * row_height_);
    return;
  }
  CVerticalLayoutUI::DoEvent(event);
}

void CTextListUI::DoPaint(IUIRender& render) {
  if (!visible_) return;
  PaintBackground(render);
  // Only the rows in view, clipped to the list.
  RECT area = ChildArea(pos_);
  render.PushClip(area);
  for (auto& item : items_) {
    const RECT& rc = item->GetPos();
    // Rows wholly above or below the child area are skipped. A row partly in view is drawn and
    // clipped.
    if (item->IsVisible() && rc.bottom > area.top && rc.top < area.bottom) item->DoPaint(render);
  }
  render.PopClip();
  // The bar is drawn after the clip is popped, outside the rows' clip.
  if (vscroll_ && vscroll_->IsVisible()) vscroll_->DoPaint(render);
}

}  // namespace DuiLib
