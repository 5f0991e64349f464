/*
 * Containers own their children through unique_ptrs in items_ and keep them tied to the same paint
 * manager with this container as parent. They lay the children out in SetPos, paint them clipped
 * to the container, and hit-test them topmost first. The plain container puts every visible child
 * over the whole child area, so children overlap. The vertical and horizontal layouts instead
 * share LayoutAlongAxis, which lines children up one after another. SetPos always runs in this
 * order: the base SetPos clamps pos_, the optional scroll bar is placed, ChildArea narrows the
 * space, the children are placed, and UpdateScrollRange runs last.
 */
#include "ui_container.h"

#include "ui_attributes.h"
#include "ui_controls.h"
#include "ui_manager.h"

#include <algorithm>

namespace DuiLib {

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
  // Children go first, while this container is still whole.
  items_.clear();
  vscroll_.reset();
}

LPCWSTR CContainerUI::GetClass() const { return L"Container"; }

void* CContainerUI::GetInterface(LPCWSTR name) {
  if (name != nullptr && wcscmp(name, L"Container") == 0) return this;
  return CControlUI::GetInterface(name);
}

// Out-of-range indexes give null rather than failing; the container keeps ownership of what it
// returns.
CControlUI* CContainerUI::GetItemAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

// Compares pointers only, so -1 means the control is not a direct child.
int CContainerUI::GetItemIndex(CControlUI* control) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == control) return static_cast<int>(i);
  }
  return -1;
}

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

// index may equal GetCount to append. On null or an out-of-range index, false is returned and the
// control is not taken over; otherwise the container owns it from here on.
bool CContainerUI::AddAt(CControlUI* control, int index) {
  if (control == nullptr || index < 0 || index > GetCount()) return false;
  items_.emplace(items_.begin() + index, control);
  control->SetManager(manager_, this);
  NeedUpdate();
  return true;
}

// Erasing destroys the control, so the caller's pointer is dangling once this returns true.
bool CContainerUI::Remove(CControlUI* control) {
  int index = GetItemIndex(control);
  if (index < 0) return false;
  items_.erase(items_.begin() + index);
  NeedUpdate();
  return true;
}

// Destroys every child, not just detaches it.
void CContainerUI::RemoveAll() {
  items_.clear();
  NeedUpdate();
}

void CContainerUI::SetInset(RECT rc) {
  inset_ = rc;
  NeedUpdate();
}

void CContainerUI::SetChildPadding(int padding) {
  child_padding_ = padding;
  NeedUpdate();
}

// Enabling when a bar already exists keeps that bar and its scroll state; disabling destroys it.
void CContainerUI::EnableScrollBar(bool vertical) {
  if (vertical && !vscroll_) {
    vscroll_ = std::make_unique<CScrollBarUI>();
    vscroll_->SetOwner(this);
    vscroll_->SetManager(manager_, this);
    vscroll_->SetFixedWidth(8);
  } else if (!vertical) {
    vscroll_.reset();
  }
  NeedUpdate();
}

void CContainerUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
  std::wstring key(name);
  if (key == L"inset") SetInset(ParseRectAttribute(value));
  else if (key == L"childpadding") SetChildPadding(ParseIntAttribute(value));
  else if (key == L"vscrollbar") EnableScrollBar(ParseBoolAttribute(value));
  else CControlUI::SetAttribute(name, value);
}

// Recurses, so a whole subtree joins or leaves a manager in one call; children and the bar get
// this container as parent.
void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
  CControlUI::SetManager(manager, parent);
  for (auto& item : items_) item->SetManager(manager, this);
  if (vscroll_) vscroll_->SetManager(manager, this);
}

// Example: rc {0,0,100,50}, inset {5,5,5,5}, visible bar of width 8 gives {5,5,87,45}. The clamps
// keep the area from turning inside out when the insets are larger than rc.
RECT CContainerUI::ChildArea(RECT rc) const {
  rc.left += inset_.left;
  rc.top += inset_.top;
  rc.right -= inset_.right;
  rc.bottom -= inset_.bottom;
  if (vscroll_ && vscroll_->IsVisible()) rc.right -= vscroll_->GetFixedWidth();
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

// The pos offsets are relative to this container's top-left. An axis with a fixed size takes that
// size, otherwise the far edge of pos. Example: pos_ at (100,50), fp {10,20,60,40}, estimate {0,0}
// gives {110,70,160,90}; with estimate {30,0} the right edge becomes 140.
void CContainerUI::PlaceFloat(CControlUI* child) const {
  RECT fp = child->GetFloatPos();
  SIZE size = child->EstimateSize(SIZE{GetWidth(), GetHeight()});
  RECT rc = {pos_.left + fp.left, pos_.top + fp.top, 0, 0};
  rc.right = size.cx > 0 ? rc.left + size.cx : pos_.left + fp.right;
  rc.bottom = size.cy > 0 ? rc.top + size.cy : pos_.top + fp.bottom;
  child->SetPos(rc);
}

// The bar sits inside the right inset and spans the inset height; it is positioned whether or not
// it is visible.
void CContainerUI::PlaceScrollBar(const RECT& rc) {
  if (!vscroll_) return;
  RECT bar = {rc.right - inset_.right - vscroll_->GetFixedWidth(), rc.top + inset_.top, rc.right - inset_.right,
              rc.bottom - inset_.bottom};
  vscroll_->SetPos(bar);
}

// The range is how far the content reaches past the visible height, never below 0: content 300 in
// an area 200 high gives 100.
void CContainerUI::UpdateScrollRange(const RECT& area, int contentHeight) {
  if (!vscroll_) return;
  int range = contentHeight - (area.bottom - area.top);
  vscroll_->SetScrollRange(range > 0 ? range : 0);
}

void CContainerUI::SetPos(RECT rc) {
  CControlUI::SetPos(rc);
  // Reads back pos_ so that layout uses the rectangle after the base clamping.
  rc = pos_;
  PlaceScrollBar(rc);
  RECT area = ChildArea(rc);
  for (auto& item : items_) {
    if (!item->IsVisible()) continue;
    if (item->IsFloat()) {
      PlaceFloat(item.get());
      continue;
    }
    RECT pad = item->GetPadding();
    // Each flow child gets the whole area less its padding, shrunk, never grown, to its fixed
    // size.
    SIZE size = item->EstimateSize(SIZE{area.right - area.left, area.bottom - area.top});
    RECT child = {area.left + pad.left, area.top + pad.top, area.right - pad.right, area.bottom - pad.bottom};
    if (size.cx > 0) child.right = std::min<LONG>(child.right, child.left + size.cx);
    if (size.cy > 0) child.bottom = std::min<LONG>(child.bottom, child.top + size.cy);
    item->SetPos(child);
  }
  // The content is taken to be exactly the area height, so the plain container's scroll range is
  // always 0.
  UpdateScrollRange(area, area.bottom - area.top);
}

CControlUI* CContainerUI::FindControlAt(POINT pt, bool hitTest) {
  if (!visible_ || !PointInRect(pos_, pt)) return nullptr;
  // The bar is asked before the children so it wins where it overlaps them.
  if (vscroll_) {
    if (CControlUI* hit = vscroll_->FindControlAt(pt, hitTest)) return hit;
  }
  // Reverse order matches painting: later children are drawn on top, so they are hit first.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (CControlUI* hit = (*it)->FindControlAt(pt, hitTest)) return hit;
  }
  if (hitTest && !mouse_enabled_) return nullptr;
  return this;
}

// Pre-order: this container, then its children depth first, then the scroll bar.
void CContainerUI::ForEach(const std::function<void(CControlUI*)>& visit) {
  visit(this);
  for (auto& item : items_) item->ForEach(visit);
  if (vscroll_) vscroll_->ForEach(visit);
}

void CContainerUI::DoPaint(IUIRender& render) {
  if (!visible_) return;
  PaintBackground(render);
  // Children never draw outside their container.
  render.PushClip(pos_);
  for (auto& item : items_) {
    if (item->IsVisible()) item->DoPaint(render);
  }
  if (vscroll_ && vscroll_->IsVisible()) vscroll_->DoPaint(render);
  render.PopClip();
}

// Lays children out along one axis: each takes its fixed size (plus its
// padding) along the axis; the rest of the space is shared equally by the
// children without a fixed size. Across the axis a child fills the area
// unless it has a fixed size. Hidden children take no space; float
// children are placed by their own position.
namespace {

// A flow child with the size it asked for, kept so that the placing pass does not call
// EstimateSize again.
struct AxisItem {
  CControlUI* control;
  SIZE size;
};

// Returns the content length along the axis, counting padding and gaps. Example: length 101, gap
// 5, one child fixed at 20 and two adjustable children: fixed = 20 + 2 * 5 = 30, share = 35,
// remainder = 1, so the adjustable children get 35 and 36.
template <bool Vertical>
int LayoutAlongAxis(const std::vector<std::unique_ptr<CControlUI>>& items, const RECT& area, int childPadding,
                    int scrollOffset) {
  auto along = [](const SIZE& s) { return Vertical ? s.cy : s.cx; };
  auto pad_before = [](const RECT& p) { return Vertical ? p.top : p.left; };
  auto pad_after = [](const RECT& p) { return Vertical ? p.bottom : p.right; };
  const int length = Vertical ? area.bottom - area.top : area.right - area.left;
  const SIZE available = {area.right - area.left, area.bottom - area.top};

  std::vector<AxisItem> flow;
  int fixed = 0;
  int adjustable = 0;
  for (const auto& item : items) {
    if (!item->IsVisible() || item->IsFloat()) continue;
    SIZE size = item->EstimateSize(available);
    RECT pad = item->GetPadding();
    fixed += pad_before(pad) + pad_after(pad);
    if (along(size) > 0) fixed += along(size);
    else ++adjustable;
    flow.push_back({item.get(), size});
  }
  // Gaps come only between neighbours, so n children add n-1 gaps.
  if (!flow.empty()) fixed += childPadding * static_cast<int>(flow.size() - 1);

  int share = 0, remainder = 0;
  // When the fixed parts fill or exceed the length, the adjustable children get 0 and the content
  // overflows.
  if (adjustable > 0 && length > fixed) {
    share = (length - fixed) / adjustable;
    remainder = (length - fixed) % adjustable;
  }

  // Starting before the area by the scroll offset shifts every child up or left together.
  int cursor = (Vertical ? area.top : area.left) - scrollOffset;
  int content = 0;
  int seen_adjustable = 0;
  for (const AxisItem& it : flow) {
    RECT pad = it.control->GetPadding();
    int extent = along(it.size);
    if (extent <= 0) {
      extent = share;
      // Only the last adjustable child takes the remainder, so the extents add up exactly to
      // length - fixed.
      if (++seen_adjustable == adjustable) extent += remainder;
    }
    cursor += pad_before(pad);
    RECT rc;
    if (Vertical) {
      int width = area.right - area.left - pad.left - pad.right;
      // Across the axis a fixed size can only narrow the child below the area, never widen it.
      if (it.size.cx > 0 && it.size.cx < width) width = it.size.cx;
      rc = {area.left + pad.left, cursor, area.left + pad.left + width, cursor + extent};
    } else {
      int height = area.bottom - area.top - pad.top - pad.bottom;
      if (it.size.cy > 0 && it.size.cy < height) height = it.size.cy;
      rc = {cursor, area.top + pad.top, cursor + extent, area.top + pad.top + height};
    }
    it.control->SetPos(rc);
    cursor += extent + pad_after(pad) + childPadding;
    content += pad_before(pad) + extent + pad_after(pad) + childPadding;
  }
  // The loop added a gap after each child; the last one is not a gap between neighbours.
  if (!flow.empty()) content -= childPadding;
  return content;
}

}  // namespace

LPCWSTR CVerticalLayoutUI::GetClass() const { return L"VerticalLayout"; }

void* CVerticalLayoutUI::GetInterface(LPCWSTR name) {
  if (name != nullptr && wcscmp(name, L"VerticalLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

void CVerticalLayoutUI::SetPos(RECT rc) {
  // Calls CControlUI::SetPos, not CContainerUI::SetPos, so the stacking layout of the plain
  // container never runs here.
  CControlUI::SetPos(rc);
  PlaceScrollBar(pos_);
  RECT area = ChildArea(pos_);
  int offset = vscroll_ ? vscroll_->GetScrollPos() : 0;
  int content = LayoutAlongAxis<true>(items_, area, child_padding_, offset);
  for (auto& item : items_) {
    // Float children are placed after the flow, by their own pos, and do not count toward the
    // content length.
    if (item->IsVisible() && item->IsFloat()) PlaceFloat(item.get());
  }
  UpdateScrollRange(area, content);
}

LPCWSTR CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayout"; }

void* CHorizontalLayoutUI::GetInterface(LPCWSTR name) {
  if (name != nullptr && wcscmp(name, L"HorizontalLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

void CHorizontalLayoutUI::SetPos(RECT rc) {
  CControlUI::SetPos(rc);
  PlaceScrollBar(pos_);
  RECT area = ChildArea(pos_);
  // No scroll offset is applied along the horizontal axis.
  LayoutAlongAxis<false>(items_, area, child_padding_, 0);
  for (auto& item : items_) {
    if (item->IsVisible() && item->IsFloat()) PlaceFloat(item.get());
  }
  // The content is taken to be the area height, so the scroll range stays 0.
  UpdateScrollRange(area, area.bottom - area.top);
}

}  // namespace DuiLib
