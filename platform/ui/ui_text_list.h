// CTextListUI: a list of one-line text rows in a vertical layout with a
// scroll bar. A click on a row selects it ("itemselect"), a double click
// activates it ("itemactivate"); both notifications come from the list,
// with the row's index in wParam. The wheel scrolls three rows a notch.
//
// Layout element <TextList> (a window's CreateControl makes it), with the
// rows' look as attributes: itemheight, itemfont, itemtextcolor,
// itemtextpadding, itemhotbkcolor, itemselectedbkcolor.
#pragma once

#include "ui_container.h"
#include "ui_controls.h"

namespace DuiLib {

class CTextListUI;

// One row: its text, a hot look under the mouse (the button's) and a
// selected look. It sends no "click": the list notifies.
class CTextListRowUI : public CButtonUI {
 public:
  CTextListRowUI(CTextListUI* list, DWORD hotBkColor, DWORD selectedBkColor);

  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;
  void DoEvent(TEventUI& event) override;
  void DoPaint(IUIRender& render) override;

  bool IsSelected() const { return selected_; }
  void SetSelected(bool selected);

 private:
  CTextListUI* list_;
  DWORD hot_bk_color_;
  DWORD selected_bk_color_;
  bool selected_ = false;
};

class CTextListUI : public CVerticalLayoutUI {
 public:
  CTextListUI();

  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;
  void SetAttribute(LPCWSTR name, LPCWSTR value) override;
  void DoEvent(TEventUI& event) override;
  void DoPaint(IUIRender& render) override;

  // Appends a row; returns its index.
  int AddRow(LPCWSTR text);
  // Empties the list: no selection, scrolled to the top.
  void RemoveAllRows();
  int GetRowCount() const { return GetCount(); }
  CTextListRowUI* GetRow(int index) const;
  // Index of the first row with exactly this text, or -1.
  int FindRow(LPCWSTR text) const;
  int GetRowHeight() const { return row_height_; }

  // The selected row's index, or -1.
  int GetCurSel() const { return cur_sel_; }
  // Selects a row (-1: none) and scrolls it into view; a change sends
  // "itemselect" when notify is set. False for an index out of range.
  bool SelectRow(int index, bool notify = true);
  // Sends "itemactivate" for the row.
  void ActivateRow(int index);
  // Scrolls so that the row lies wholly inside the list.
  void EnsureVisible(int index);

 private:
  int row_height_ = 24;
  int row_font_ = -1;
  DWORD row_text_color_ = 0xFF000000;
  RECT row_text_padding_ = {6, 0, 6, 0};
  DWORD hot_bk_color_ = 0;
  DWORD selected_bk_color_ = 0xFF3399FF;
  int cur_sel_ = -1;
};

}  // namespace DuiLib
