// The basic controls: label, text, button, option, check box, edit,
// progress bar and scroll bar.
#pragma once

#include "ui_control.h"

namespace DuiLib {

class CLabelUI : public CControlUI {
 public:
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;
  void SetAttribute(LPCWSTR name, LPCWSTR value) override;
  void DoPaint(IUIRender& render) override;

  DWORD GetTextColor() const { return text_color_; }
  void SetTextColor(DWORD argb);
  DWORD GetDisabledTextColor() const { return disabled_text_color_; }
  void SetDisabledTextColor(DWORD argb);
  int GetFont() const { return font_; }
  void SetFont(int index);
  UINT GetTextStyle() const { return text_style_; }
  void SetTextStyle(UINT style);
  RECT GetTextPadding() const { return text_padding_; }
  void SetTextPadding(RECT rc);

 protected:
  RECT TextRect() const;

  DWORD text_color_ = 0xFF000000;
  DWORD disabled_text_color_ = 0xFFA7A6AA;
  int font_ = -1;
  UINT text_style_ = UITEXT_LEFT | UITEXT_VCENTER | UITEXT_SINGLELINE;
  RECT text_padding_ = {0, 0, 0, 0};
};

// Multi-line text.
class CTextUI : public CLabelUI {
 public:
  CTextUI();
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;
};

// A clickable label with images for its states; a click sends "click".
class CButtonUI : public CLabelUI {
 public:
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;
  void SetAttribute(LPCWSTR name, LPCWSTR value) override;
  void DoEvent(TEventUI& event) override;
  void DoPaint(IUIRender& render) override;
  bool Activate() override;
  void GetImageNames(std::vector<CDuiString>& names) const override;

  bool IsHot() const { return hot_; }
  bool IsPushed() const { return pushed_; }
  CDuiString GetNormalImage() const { return normal_image_; }
  void SetNormalImage(LPCWSTR image);
  void SetHotImage(LPCWSTR image);
  void SetPushedImage(LPCWSTR image);
  void SetDisabledImage(LPCWSTR image);

 protected:
  void SetImage(CDuiString& slot, LPCWSTR image);

  bool hot_ = false;
  bool pushed_ = false;
  CDuiString normal_image_, hot_image_, pushed_image_, disabled_image_;
};

// A button with a selected state; a click selects it (in a group) or flips
// it and sends "selectchanged" after the "click".
class COptionUI : public CButtonUI {
 public:
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;
  void SetAttribute(LPCWSTR name, LPCWSTR value) override;
  bool Activate() override;
  void DoPaint(IUIRender& render) override;
  void GetImageNames(std::vector<CDuiString>& names) const override;

  bool IsSelected() const { return selected_; }
  // Changes the state; with triggerEvent a change sends "selectchanged".
  virtual void Selected(bool selected, bool triggerEvent = true);
  CDuiString GetGroup() const { return group_; }
  void SetGroup(LPCWSTR group) { group_ = group; }
  void SetSelectedImage(LPCWSTR image);

 protected:
  bool selected_ = false;
  CDuiString group_;
  CDuiString selected_image_;
};

class CCheckBoxUI : public COptionUI {
 public:
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;
  bool GetCheck() const { return IsSelected(); }
  void SetCheck(bool check, bool triggerEvent = true) { Selected(check, triggerEvent); }
};

// A one-line text field with a caret and a selection. A click takes the
// focus and puts the caret at the nearest character (a drag or Shift
// selects); typed characters (WM_CHAR) replace the selection or go in at
// the caret; Backspace and Delete remove the selection or one character;
// Left, Right, Home and End move the caret (with Shift they select);
// Return sends "return"; every change sends "textchanged".
class CEditUI : public CLabelUI {
 public:
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;
  void SetAttribute(LPCWSTR name, LPCWSTR value) override;
  void DoEvent(TEventUI& event) override;
  void DoPaint(IUIRender& render) override;
  // Puts the caret after the new text.
  void SetText(LPCWSTR text) override;

  bool IsReadOnly() const { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; }
  int GetMaxChar() const { return max_char_; }
  void SetMaxChar(int count) { max_char_ = count; }
  // Caret and selection as character indexes (the selection runs between
  // the anchor and the caret).
  int GetCaret() const { return caret_; }
  void SetSel(int anchor, int caret);
  void GetSel(int* start, int* end) const;

 private:
  int TextWidth(int count) const;
  int IndexAt(int x) const;
  void MoveCaret(int caret, bool select);
  void ReplaceSelection(const std::wstring& with);
  void KeepCaretVisible();

  bool read_only_ = false;
  int max_char_ = 255;
  int caret_ = 0;
  int anchor_ = 0;
  int scroll_x_ = 0;
  bool selecting_ = false;
};

// A bar showing a value between a minimum and a maximum (0-100 by default).
class CProgressUI : public CLabelUI {
 public:
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;
  void SetAttribute(LPCWSTR name, LPCWSTR value) override;
  void DoPaint(IUIRender& render) override;
  void GetImageNames(std::vector<CDuiString>& names) const override;

  int GetMinValue() const { return min_; }
  void SetMinValue(int value);
  int GetMaxValue() const { return max_; }
  void SetMaxValue(int value);
  int GetValue() const { return value_; }
  // Clamped to the range.
  void SetValue(int value);
  void SetForeImage(LPCWSTR image);

 private:
  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
  CDuiString fore_image_;
  DWORD fore_color_ = 0;
};

// A vertical scroll bar of a container: a press on the thumb drags it, a
// press above or below it moves one line.
class CScrollBarUI : public CControlUI {
 public:
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;
  void DoEvent(TEventUI& event) override;
  void DoPaint(IUIRender& render) override;

  CControlUI* GetOwner() const { return owner_; }
  void SetOwner(CControlUI* owner) { owner_ = owner; }
  int GetScrollRange() const { return range_; }
  void SetScrollRange(int range);
  int GetScrollPos() const { return scroll_pos_; }
  // Clamped to the range; moves the owner's content.
  void SetScrollPos(int pos);
  int GetLineSize() const { return line_size_; }
  void SetLineSize(int size) { line_size_ = size > 0 ? size : 1; }
  // The thumb's rectangle (empty when there is nothing to scroll).
  RECT ThumbRect() const;

 private:
  CControlUI* owner_ = nullptr;
  int range_ = 0;
  int scroll_pos_ = 0;
  int line_size_ = 8;
  bool dragging_ = false;
  int drag_y_ = 0;
  int drag_pos_ = 0;
};

}  // namespace DuiLib
