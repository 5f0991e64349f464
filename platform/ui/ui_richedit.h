// CRichEditUI: a read-only-capable text area that streams RTF or plain text
// in, shows the document's text, and scrolls it with a vertical bar.
#pragma once

#include "richedit.h"
#include "ui_container.h"

namespace DuiLib {

class CRichEditUI : public CContainerUI {
 public:
  CRichEditUI();

  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;
  void SetAttribute(LPCWSTR name, LPCWSTR value) override;
  void DoEvent(TEventUI& event) override;
  void DoPaint(IUIRender& render) override;

  void SetText(LPCWSTR text) override;

  DWORD GetTextColor() const { return text_color_; }
  void SetTextColor(DWORD argb);
  int GetFont() const { return font_; }
  void SetFont(int index);
  RECT GetTextPadding() const { return text_padding_; }
  void SetTextPadding(RECT rc);
  bool IsReadOnly() const { return read_only_; }
  void SetReadOnly(bool value = true) { read_only_ = value; }
  bool IsWordWrap() const { return word_wrap_; }
  void SetWordWrap(bool value = true);

  // Reads the document through the callback (SF_RTF or SF_TEXT, with
  // SF_UNICODE for UTF-16 text) and replaces the text with it. Returns the
  // number of characters read; an error returned by the callback ends the
  // stream, is kept in es.dwError, and what was read so far is shown.
  long StreamIn(int format, EDITSTREAM& es);

  // Lines the text takes at the control's width, and the height of one,
  // as the backend measures them (headless: an estimate from the font size,
  // see EstimateTextSize).
  int GetLineCount() const;
  int GetLineHeight() const;

 protected:
  void UpdateScrollRange(const RECT& area, int contentHeight) override;

 private:
  RECT TextArea() const;
  // Height of the whole text wrapped at the text area's width.
  int ContentHeight() const;

  DWORD text_color_ = 0xFF000000;
  int font_ = -1;
  RECT text_padding_ = {0, 0, 0, 0};
  bool read_only_ = false;
  bool word_wrap_ = true;
};

}  // namespace DuiLib
