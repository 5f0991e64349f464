/*
 * Holds the state every control shares and turns each change into one of two requests to the paint
 * manager. Invalidate repaints the control's own rectangle; NeedUpdate asks for a new layout. Both
 * do nothing while manager_ is null, so a control can be configured before SetManager attaches it.
 * Destroying, hiding or disabling a control also hands it to the manager's ReapObjects.
 * SetAttribute maps layout attribute names to the setters and stores unknown names in custom_.
 */
#include "ui_control.h"

#include "ui_attributes.h"
#include "ui_manager.h"

#include <cstring>

namespace DuiLib {

CControlUI::CControlUI() = default;

CDuiString CControlUI::GetBkImage() const { return ParseImageName(bk_image_.GetData()); }

// Runs only when attached; ReapObjects here gets no second argument, unlike the hide and disable
// paths.
CControlUI::~CControlUI() {
  if (manager_ != nullptr) manager_->ReapObjects(this);
}

LPCWSTR CControlUI::GetClass() const { return L"Control"; }

void* CControlUI::GetInterface(LPCWSTR name) {
  return name != nullptr && wcscmp(name, L"Control") == 0 ? this : nullptr;
}

void CControlUI::SetName(LPCWSTR name) { name_ = name; }

void CControlUI::SetText(LPCWSTR text) {
  // A null text compares as empty, and an unchanged text causes no repaint.
  if (text_ == (text != nullptr ? text : L"")) return;
  text_ = text;
  Invalidate();
}

void CControlUI::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  // Hiding needs a relayout as well as a repaint, because hidden children take no space in the
  // layouts.
  if (!visible && manager_ != nullptr) manager_->ReapObjects(this, false);
  NeedParentUpdate();
}

void CControlUI::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Unlike hiding, disabling only repaints; the layout does not change.
  if (!enabled && manager_ != nullptr) manager_->ReapObjects(this, false);
  Invalidate();
}

void CControlUI::SetFocus() {
  if (manager_ != nullptr) manager_->SetFocus(this);
}

void CControlUI::SetFixedWidth(int cx) {
  // Negative sizes become 0, which means "take what the layout gives".
  if (cx < 0) cx = 0;
  fixed_.cx = cx;
  NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0) cy = 0;
  fixed_.cy = cy;
  NeedParentUpdate();
}

void CControlUI::SetPadding(RECT rc) {
  padding_ = rc;
  NeedParentUpdate();
}

void CControlUI::SetFloat(bool value) {
  float_ = value;
  NeedParentUpdate();
}

void CControlUI::SetFloatPos(RECT rc) {
  float_pos_ = rc;
  // The pos size also becomes the fixed size, so EstimateSize reports it: pos {10,20,60,40} gives
  // 50 x 20.
  fixed_.cx = rc.right - rc.left;
  fixed_.cy = rc.bottom - rc.top;
  NeedParentUpdate();
}

void CControlUI::SetPos(RECT rc) {
  // An inverted rectangle collapses to empty: {10,10,5,20} becomes {10,10,10,20}.
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  // Both where the control was and where it is now need painting.
  if (memcmp(&rc, &pos_, sizeof rc) != 0) Invalidate();
  pos_ = rc;
  Invalidate();
}

// Ignores the available space and only reports the fixed size.
SIZE CControlUI::EstimateSize(SIZE) { return fixed_; }

void CControlUI::SetBkImage(LPCWSTR image) {
  // The whole description is kept for drawing (source, corner, dest).
  bk_image_ = image;
  // The manager checks only the parsed file name, not the full description.
  if (manager_ != nullptr) manager_->CheckImage(GetBkImage());
  Invalidate();
}

void CControlUI::SetBkColor(DWORD argb) {
  bk_color_ = argb;
  Invalidate();
}

void CControlUI::SetBorderColor(DWORD argb) {
  border_color_ = argb;
  Invalidate();
}

void CControlUI::SetBorderSize(int size) {
  border_size_ = size;
  Invalidate();
}

// Unknown names go into custom_, where a null value is stored as empty and a repeated name
// overwrites the earlier value. "pos" also sets the fixed size.
void CControlUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
  std::wstring key(name);
  if (key == L"name") SetName(value);
  else if (key == L"text") SetText(value);
  else if (key == L"tooltip") SetToolTip(value);
  else if (key == L"userdata") SetUserData(value);
  else if (key == L"visible") SetVisible(ParseBoolAttribute(value));
  else if (key == L"enabled") SetEnabled(ParseBoolAttribute(value));
  else if (key == L"mouse") SetMouseEnabled(ParseBoolAttribute(value));
  else if (key == L"width") SetFixedWidth(ParseIntAttribute(value));
  else if (key == L"height") SetFixedHeight(ParseIntAttribute(value));
  else if (key == L"padding") SetPadding(ParseRectAttribute(value));
  else if (key == L"float") SetFloat(ParseBoolAttribute(value));
  else if (key == L"pos") SetFloatPos(ParseRectAttribute(value));
  else if (key == L"bkimage") SetBkImage(value);
  else if (key == L"bkcolor") SetBkColor(ParseColorAttribute(value));
  else if (key == L"bordercolor") SetBorderColor(ParseColorAttribute(value));
  else if (key == L"bordersize") SetBorderSize(ParseIntAttribute(value));
  else custom_[key] = value != nullptr ? value : L"";
}

// A name that was never set gives an empty string.
CDuiString CControlUI::GetCustomAttribute(LPCWSTR name) const {
  auto it = custom_.find(name != nullptr ? name : L"");
  return it != custom_.end() ? CDuiString(it->second) : CDuiString();
}

void CControlUI::GetImageNames(std::vector<CDuiString>& names) const {
  if (!bk_image_.IsEmpty()) names.push_back(GetBkImage());
}

// Only stores the pointers; it neither repaints nor asks for a layout.
void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
  manager_ = manager;
  parent_ = parent;
}

CControlUI* CControlUI::FindControlAt(POINT pt, bool hitTest) {
  if (!visible_ || !PointInRect(pos_, pt)) return nullptr;
  if (hitTest && !mouse_enabled_) return nullptr;
  return this;
}

void CControlUI::ForEach(const std::function<void(CControlUI*)>& visit) { visit(this); }

void CControlUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SETFOCUS) focused_ = true;
  else if (event.Type == UIEVENT_KILLFOCUS) focused_ = false;
}

void CControlUI::DoPaint(IUIRender& render) { PaintBackground(render); }

// A hidden or disabled control refuses the click.
bool CControlUI::Activate() { return visible_ && enabled_; }

// Colour first, then image, then border, so the border ends up on top. A zero alpha byte skips a
// part: 0x00FF0000 is not filled, 0xFFFF0000 is.
void CControlUI::PaintBackground(IUIRender& render) {
  if ((bk_color_ >> 24) != 0) render.FillRect(pos_, bk_color_);
  if (!bk_image_.IsEmpty()) render.DrawImage(pos_, bk_image_);
  if (border_size_ > 0 && (border_color_ >> 24) != 0) render.DrawBorder(pos_, border_size_, border_color_);
}

// Gives null while the control is not attached.
const TFontInfoUI* CControlUI::FontInfo(int index) const {
  return manager_ != nullptr ? manager_->GetFontInfo(index) : nullptr;
}

void CControlUI::Invalidate() {
  if (manager_ != nullptr) manager_->Invalidate(pos_);
}

void CControlUI::NeedUpdate() {
  if (manager_ != nullptr) manager_->NeedUpdate();
}

// No parent-only update exists, so this asks for the same manager-wide relayout as NeedUpdate.
void CControlUI::NeedParentUpdate() { NeedUpdate(); }

}  // namespace DuiLib
