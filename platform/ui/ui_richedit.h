// CRichEditUI: a read-only-capable text area that streams RTF or plain text
// in, shows the document's text, and scrolls it with a vertical bar.
//
// It shows at most ShownTextLimit characters of its text, then an ellipsis.
// The shown text is laid out a paragraph at a time and kept between paints:
// it is laid out again only when the text, the font or the width changes,
// and a paint draws only the paragraphs in view.
#pragma once

#include "ui_container.h"
#include "ui_render.h"

#include <richedit.h>

#include <string>
#include <vector>

namespace DuiLib {

class CRichEditUI : public CContainerUI {
 public:
  // Characters of the text that are shown (64 KiB of them).
  static const size_t ShownTextLimit = 64 * 1024;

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
  // The text as shown: the text, cut after ShownTextLimit characters and
  // then ended by an ellipsis.
  const std::wstring& GetShownText() const { return shown_; }
  // How often the shown text has been laid out (it is kept between paints).
  int GetLayoutCount() const { return layout_count_; }

 protected:
  void UpdateScrollRange(const RECT& area, int contentHeight) override;

 private:
  // One paragraph of the shown text (up to a line break) and where it lies
  // in the laid-out text.
  struct Paragraph {
    size_t start;
    size_t length;
    int top;
    int height;
  };

  RECT TextArea() const;
  // Lays the shown text out at the text area's width unless that is done.
  void EnsureLayout() const;
  SIZE Measure(const CDuiString& text, int width, UINT style) const;
  // Height of the whole text wrapped at the text area's width.
  int ContentHeight() const;
  UINT TextStyle() const;

  DWORD text_color_ = 0xFF000000;
  int font_ = -1;
  RECT text_padding_ = {0, 0, 0, 0};
  bool read_only_ = false;
  bool word_wrap_ = true;

  std::wstring shown_;
  // The layout, for the width, font and measuring of its making.
  mutable std::vector<Paragraph> paragraphs_;
  mutable bool laid_out_ = false;
  mutable int layout_width_ = 0;
  mutable TFontInfoUI layout_font_;
  mutable bool layout_measured_ = false;  // by the manager's backend, not estimated
  mutable int content_height_ = 0;
  mutable int line_height_ = 0;
  mutable int layout_count_ = 0;
};

}  // namespace DuiLib
