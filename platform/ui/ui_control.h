// CControlUI: the base of every control of a layout.
#pragma once

#include "ui_delegate.h"
#include "ui_notify.h"
#include "ui_render.h"

#include <functional>
#include <map>

namespace DuiLib {

class CPaintManagerUI;

class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  // The class word ("Control", "Button", "Label" ...), as the layout's
  // element name.
  virtual LPCWSTR GetClass() const;
  // This control when it is of the named class (or derives from it), else null.
  virtual void* GetInterface(LPCWSTR name);

  virtual CDuiString GetName() const { return name_; }
  virtual void SetName(LPCWSTR name);
  virtual CDuiString GetText() const { return text_; }
  virtual void SetText(LPCWSTR text);
  CDuiString GetToolTip() const { return tooltip_; }
  void SetToolTip(LPCWSTR text) { tooltip_ = text; }
  CDuiString GetUserData() const { return user_data_; }
  void SetUserData(LPCWSTR text) { user_data_ = text; }
  UINT_PTR GetTag() const { return tag_; }
  void SetTag(UINT_PTR tag) { tag_ = tag; }

  virtual bool IsVisible() const { return visible_; }
  virtual void SetVisible(bool visible = true);
  virtual bool IsEnabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled = true);
  bool IsMouseEnabled() const { return mouse_enabled_; }
  void SetMouseEnabled(bool enabled = true) { mouse_enabled_ = enabled; }
  bool IsFocused() const { return focused_; }
  virtual void SetFocus();

  // Size wishes for the layout: 0 means "take what the layout gives".
  int GetFixedWidth() const { return fixed_.cx; }
  virtual void SetFixedWidth(int cx);
  int GetFixedHeight() const { return fixed_.cy; }
  virtual void SetFixedHeight(int cy);
  // Outer margin inside the parent layout.
  RECT GetPadding() const { return padding_; }
  void SetPadding(RECT rc);
  // A float control is placed by its "pos" (relative to its parent's
  // top-left corner) instead of by the layout.
  bool IsFloat() const { return float_; }
  void SetFloat(bool value = true);
  RECT GetFloatPos() const { return float_pos_; }
  void SetFloatPos(RECT rc);

  // The rectangle in the window's client area, set by the layout.
  const RECT& GetPos() const { return pos_; }
  virtual void SetPos(RECT rc);
  int GetWidth() const { return pos_.right - pos_.left; }
  int GetHeight() const { return pos_.bottom - pos_.top; }
  // What this control asks of its layout (its fixed size).
  virtual SIZE EstimateSize(SIZE available);

  // The skin name of the background image (SetBkImage takes a name or a
  // "file='...' source='...' corner='...' dest='...'" description).
  CDuiString GetBkImage() const;
  void SetBkImage(LPCWSTR image);
  DWORD GetBkColor() const { return bk_color_; }
  void SetBkColor(DWORD argb);
  DWORD GetBorderColor() const { return border_color_; }
  void SetBorderColor(DWORD argb);
  int GetBorderSize() const { return border_size_; }
  void SetBorderSize(int size);

  // Layout attribute; unknown names are kept and readable with
  // GetCustomAttribute.
  virtual void SetAttribute(LPCWSTR name, LPCWSTR value);
  CDuiString GetCustomAttribute(LPCWSTR name) const;
  // Every image name this control draws (checked against the skin when a
  // layout is attached).
  virtual void GetImageNames(std::vector<CDuiString>& names) const;

  CControlUI* GetParent() const { return parent_; }
  CPaintManagerUI* GetManager() const { return manager_; }
  virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent);

  // The deepest visible control at a client point (children first, the
  // later ones on top); with hitTest, controls that take no mouse input are
  // passed over.
  virtual CControlUI* FindControlAt(POINT pt, bool hitTest);
  // Visits this control and every control below it.
  virtual void ForEach(const std::function<void(CControlUI*)>& visit);

  virtual void DoEvent(TEventUI& event);
  virtual void DoPaint(IUIRender& render);
  // The control's action for a click: true when it was taken.
  virtual bool Activate();

  void Invalidate();
  void NeedUpdate();
  void NeedParentUpdate();

  // Called with a TNotifyUI* before the window's Notify sees it.
  CEventSource OnNotify;
  // Called with a TEventUI*; returning false stops the control's own handling.
  CEventSource OnEvent;

 protected:
  void PaintBackground(IUIRender& render);
  const TFontInfoUI* FontInfo(int index) const;

  CPaintManagerUI* manager_ = nullptr;
  CControlUI* parent_ = nullptr;
  CDuiString name_;
  CDuiString text_;
  CDuiString tooltip_;
  CDuiString user_data_;
  UINT_PTR tag_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  bool mouse_enabled_ = true;
  bool focused_ = false;
  bool float_ = false;
  SIZE fixed_ = {0, 0};
  RECT padding_ = {0, 0, 0, 0};
  RECT float_pos_ = {0, 0, 0, 0};
  RECT pos_ = {0, 0, 0, 0};
  CDuiString bk_image_;
  DWORD bk_color_ = 0;
  DWORD border_color_ = 0;
  int border_size_ = 0;
  std::map<std::wstring, std::wstring> custom_;
};

}  // namespace DuiLib
