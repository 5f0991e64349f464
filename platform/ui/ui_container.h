// Containers: the plain container and the vertical and horizontal layouts.
#pragma once

#include "ui_control.h"

#include <memory>
#include <vector>

namespace DuiLib {

class CScrollBarUI;

class CContainerUI : public CControlUI {
 public:
  CContainerUI();
  ~CContainerUI() override;

  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;

  // Children are owned by their container.
  int GetCount() const { return static_cast<int>(items_.size()); }
  CControlUI* GetItemAt(int index) const;
  int GetItemIndex(CControlUI* control) const;
  bool Add(CControlUI* control);
  bool AddAt(CControlUI* control, int index);
  bool Remove(CControlUI* control);
  void RemoveAll();

  // Inner margin between this container's edge and its children.
  RECT GetInset() const { return inset_; }
  void SetInset(RECT rc);
  // Gap between neighbouring children.
  int GetChildPadding() const { return child_padding_; }
  void SetChildPadding(int padding);

  // A vertical scroll bar shown at the right edge; the children's area is
  // narrowed by its width.
  void EnableScrollBar(bool vertical = true);
  CScrollBarUI* GetVerticalScrollBar() const { return vscroll_.get(); }

  void SetPos(RECT rc) override;
  void SetAttribute(LPCWSTR name, LPCWSTR value) override;
  void SetManager(CPaintManagerUI* manager, CControlUI* parent) override;
  CControlUI* FindControlAt(POINT pt, bool hitTest) override;
  void ForEach(const std::function<void(CControlUI*)>& visit) override;
  void DoPaint(IUIRender& render) override;

 protected:
  // The area children are laid out in: the position less inset and scroll bar.
  RECT ChildArea(RECT rc) const;
  void PlaceFloat(CControlUI* child) const;
  void PlaceScrollBar(const RECT& rc);
  // Scroll range of the content (by the children's extent).
  virtual void UpdateScrollRange(const RECT& area, int contentHeight);

  std::vector<std::unique_ptr<CControlUI>> items_;
  RECT inset_ = {0, 0, 0, 0};
  int child_padding_ = 0;
  std::unique_ptr<CScrollBarUI> vscroll_;
};

class CVerticalLayoutUI : public CContainerUI {
 public:
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;
  void SetPos(RECT rc) override;
};

class CHorizontalLayoutUI : public CContainerUI {
 public:
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;
  void SetPos(RECT rc) override;
};

}  // namespace DuiLib
