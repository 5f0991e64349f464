#include "ui_manager.h"

#include "ui_trace.h"
#include "host_text.h"
#include "path_map.h"
#include "ui_attributes.h"
#include "ui_backend.h"
#include "ui_container.h"
#include "ui_display.h"
#include "ui_folder_dialog.h"
#include "ui_resource.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <mutex>

namespace DuiLib {

namespace {

// The framework's process-wide set-up and the list of live managers (for
// TranslateMessage). Windows live on one thread each; the lock only keeps
// the list whole when windows of several threads come and go.
struct Framework {
  std::mutex lock;
  HINSTANCE instance = nullptr;
  CDuiString resource_path;
  CDuiString resource_zip;
  std::shared_ptr<IUIBackend> backend;
  std::vector<CPaintManagerUI*> managers;
};

Framework& TheFramework() {
  static Framework framework;
  return framework;
}

std::string Narrow(const CDuiString& text) { return win32::HostUtf8(text.str()); }

}  // namespace

// Process set-up

void CPaintManagerUI::SetInstance(HINSTANCE instance) {
  {
    std::lock_guard<std::mutex> hold(TheFramework().lock);
    TheFramework().instance = instance;
  }
  // A program without a display learns it now, before its first window.
  GetRenderBackend();
  // Drawn on a display, SHBrowseForFolderW shows the framework's dialogue.
  RegisterFolderDialog();
}

HINSTANCE CPaintManagerUI::GetInstance() {
  std::lock_guard<std::mutex> hold(TheFramework().lock);
  return TheFramework().instance;
}

CDuiString CPaintManagerUI::GetInstancePath() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return CDuiString();
  std::wstring path = win32::WindowsPathOfHost(std::string(buffer, static_cast<size_t>(n)));
  size_t slash = path.find_last_of(L"\\/");
  return CDuiString(slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1));
}

CDuiString CPaintManagerUI::GetCurrentPath() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return CDuiString();
  return CDuiString(win32::WindowsPathOfHost(buffer));
}

void CPaintManagerUI::SetResourcePath(LPCWSTR path) {
  std::lock_guard<std::mutex> hold(TheFramework().lock);
  TheFramework().resource_path = path;
}

CDuiString CPaintManagerUI::GetResourcePath() {
  std::lock_guard<std::mutex> hold(TheFramework().lock);
  return TheFramework().resource_path;
}

void CPaintManagerUI::SetResourceZip(LPCWSTR zipName, bool) {
  std::lock_guard<std::mutex> hold(TheFramework().lock);
  TheFramework().resource_zip = zipName;
}

CDuiString CPaintManagerUI::GetResourceZip() {
  std::lock_guard<std::mutex> hold(TheFramework().lock);
  return TheFramework().resource_zip;
}

void SetRenderBackend(std::shared_ptr<IUIBackend> backend) {
  std::lock_guard<std::mutex> hold(TheFramework().lock);
  TheFramework().backend = std::move(backend);
}

IUIBackend& GetRenderBackend() {
  std::lock_guard<std::mutex> hold(TheFramework().lock);
  if (!TheFramework().backend) TheFramework().backend = ChooseRenderBackend();
  return *TheFramework().backend;
}

bool IsDisplayBackend() { return GetRenderBackend().IsDisplay(); }

void CPaintManagerUI::MessageLoop() {
  MSG msg;
  for (;;) {
    BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    if (!CPaintManagerUI::TranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
}

bool CPaintManagerUI::TranslateMessage(const MSG* msg) {
  if (msg == nullptr || msg->hwnd == nullptr) return false;
  // Keyboard messages go to the filters of the window and its parents,
  // others to the window's own.
  bool keyboard = msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST;
  std::vector<CPaintManagerUI*> targets;
  {
    std::lock_guard<std::mutex> hold(TheFramework().lock);
    for (CPaintManagerUI* manager : TheFramework().managers) {
      HWND hwnd = manager->hwnd_;
      if (hwnd == nullptr) continue;
      if (hwnd == msg->hwnd || (keyboard && ::IsChild(hwnd, msg->hwnd))) targets.push_back(manager);
    }
  }
  for (CPaintManagerUI* manager : targets) {
    LRESULT result = 0;
    if (manager->PreMessageHandler(msg->message, msg->wParam, msg->lParam, result)) return true;
  }
  return false;
}

// One window

CPaintManagerUI::CPaintManagerUI() {
  default_font_.sFontName = L"Microsoft YaHei";
  default_font_.iSize = 12;
}

CPaintManagerUI::~CPaintManagerUI() {
  root_.reset();
  DetachWindow();
}

void CPaintManagerUI::Init(HWND hwnd) {
  hwnd_ = hwnd;
  {
    std::lock_guard<std::mutex> hold(TheFramework().lock);
    auto& list = TheFramework().managers;
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
  }
  if (!attached_to_backend_) {
    attached_to_backend_ = true;
    GetRenderBackend().AttachWindow(this);
  }
}

bool CPaintManagerUI::AttachDialog(CControlUI* root, bool postWindowInit) {
  if (root == nullptr) return false;
  focus_ = capture_ = hover_ = nullptr;
  root_.reset(root);
  root_->SetManager(this, nullptr);
  root_->ForEach([this](CControlUI* control) {
    std::vector<CDuiString> names;
    control->GetImageNames(names);
    for (const auto& name : names) CheckImage(name);
  });
  UpdateLayout();
  if (postWindowInit) PostWindowInit();
  return true;
}

void CPaintManagerUI::PostWindowInit() {
  if (hwnd_ != nullptr && !window_init_sent_) ::PostMessageW(hwnd_, UIMSG_WINDOWINIT, 0, 0);
}

void CPaintManagerUI::DetachWindow() {
  {
    std::lock_guard<std::mutex> hold(TheFramework().lock);
    auto& list = TheFramework().managers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  if (attached_to_backend_) {
    attached_to_backend_ = false;
    GetRenderBackend().DetachWindow(this);
  }
  capture_ = hover_ = nullptr;
  hwnd_ = nullptr;
}

CControlUI* CPaintManagerUI::FindControl(LPCWSTR name) const {
  CControlUI* found = FindSubControlByName(root_.get(), name);
  if (found == nullptr && name != nullptr && *name != 0) {
    DebugTrace("skin layout %s has no control %s", Narrow(layout_name_).c_str(), Narrow(CDuiString(name)).c_str());
  }
  return found;
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, LPCWSTR name) const {
  if (parent == nullptr || name == nullptr || *name == 0) return nullptr;
  CControlUI* found = nullptr;
  parent->ForEach([&](CControlUI* control) {
    if (found == nullptr && control->GetName() == name) found = control;
  });
  return found;
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
  return root_ ? root_->FindControlAt(pt, true) : nullptr;
}

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
  if (notifier == nullptr || std::find(notifiers_.begin(), notifiers_.end(), notifier) != notifiers_.end()) {
    return false;
  }
  notifiers_.push_back(notifier);
  return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
  auto it = std::find(notifiers_.begin(), notifiers_.end(), notifier);
  if (it == notifiers_.end()) return false;
  notifiers_.erase(it);
  return true;
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool) {
  msg.ptMouse = last_mouse_;
  msg.dwTimestamp = ::GetTickCount();
  if (msg.pSender != nullptr && msg.pSender->OnNotify) msg.pSender->OnNotify(&msg);
  // A notifier may remove itself (or others) while being called.
  std::vector<INotifyUI*> notifiers = notifiers_;
  for (INotifyUI* notifier : notifiers) {
    if (std::find(notifiers_.begin(), notifiers_.end(), notifier) != notifiers_.end()) notifier->Notify(msg);
  }
}

void CPaintManagerUI::SendNotify(CControlUI* control, LPCWSTR type, WPARAM wParam, LPARAM lParam, bool async) {
  TNotifyUI msg;
  msg.pSender = control;
  msg.sType = type;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotify(msg, async);
}

namespace {

bool AddFilter(std::vector<IMessageFilterUI*>& list, IMessageFilterUI* filter) {
  if (filter == nullptr || std::find(list.begin(), list.end(), filter) != list.end()) return false;
  list.push_back(filter);
  return true;
}

bool RemoveFilter(std::vector<IMessageFilterUI*>& list, IMessageFilterUI* filter) {
  auto it = std::find(list.begin(), list.end(), filter);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

bool RunFilters(const std::vector<IMessageFilterUI*>& list, UINT uMsg, WPARAM wParam, LPARAM lParam,
                LRESULT& lRes) {
  std::vector<IMessageFilterUI*> filters = list;
  for (IMessageFilterUI* filter : filters) {
    bool handled = false;
    LRESULT result = filter->MessageHandler(uMsg, wParam, lParam, handled);
    if (handled) {
      lRes = result;
      return true;
    }
  }
  return false;
}

}  // namespace

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) { return AddFilter(pre_filters_, filter); }
bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) { return RemoveFilter(pre_filters_, filter); }
bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) { return AddFilter(filters_, filter); }
bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) { return RemoveFilter(filters_, filter); }

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  return RunFilters(pre_filters_, uMsg, wParam, lParam, lRes);
}

namespace {

void DispatchEvent(CControlUI* control, TEventUI& event) {
  event.pSender = control;
  event.dwTimestamp = ::GetTickCount();
  if (control->OnEvent && !control->OnEvent(&event)) return;
  control->DoEvent(event);
}

}  // namespace

void CPaintManagerUI::RouteMouse(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (uMsg == WM_MOUSEWHEEL) {
    ::ScreenToClient(hwnd_, &pt);
  } else {
    last_mouse_ = pt;
  }
  TEventUI event;
  event.ptMouse = pt;
  event.wParam = wParam;
  event.lParam = lParam;
  event.wKeyState = static_cast<WORD>(wParam);

  switch (uMsg) {
    case WM_MOUSEMOVE: {
      CControlUI* hit = FindControl(pt);
      if (hit != hover_) {
        if (hover_ != nullptr) {
          TEventUI leave = event;
          leave.Type = UIEVENT_MOUSELEAVE;
          DispatchEvent(hover_, leave);
        }
        hover_ = hit;
        if (hover_ != nullptr) {
          TEventUI enter = event;
          enter.Type = UIEVENT_MOUSEENTER;
          DispatchEvent(hover_, enter);
        }
      }
      CControlUI* target = capture_ != nullptr ? capture_ : hover_;
      if (target != nullptr) {
        event.Type = UIEVENT_MOUSEMOVE;
        DispatchEvent(target, event);
      }
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      CControlUI* hit = FindControl(pt);
      if (focus_ != nullptr && focus_ != hit) SetFocus(nullptr);
      if (hit == nullptr || !hit->IsEnabled()) return;
      capture_ = hit;
      ::SetCapture(hwnd_);
      event.Type = uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK;
      DispatchEvent(hit, event);
      return;
    }
    case WM_LBUTTONUP: {
      CControlUI* target = capture_;
      capture_ = nullptr;
      if (::GetCapture() == hwnd_) ::ReleaseCapture();
      if (target == nullptr) return;
      event.Type = UIEVENT_BUTTONUP;
      DispatchEvent(target, event);
      return;
    }
    case WM_MOUSEWHEEL: {
      // To the nearest control under the point that scrolls.
      for (CControlUI* c = FindControl(pt); c != nullptr; c = c->GetParent()) {
        auto* container = static_cast<CContainerUI*>(c->GetInterface(L"Container"));
        if (container != nullptr && container->GetVerticalScrollBar() != nullptr) {
          event.Type = UIEVENT_SCROLLWHEEL;
          DispatchEvent(c, event);
          return;
        }
      }
      return;
    }
    default:
      return;
  }
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  if (hwnd_ == nullptr) return false;
  if (RunFilters(filters_, uMsg, wParam, lParam, lRes)) return true;
  switch (uMsg) {
    case UIMSG_WINDOWINIT:
      if (!window_init_sent_ && root_) {
        window_init_sent_ = true;
        UpdateLayout();
        SendNotify(root_.get(), L"windowinit");
      }
      lRes = 0;
      return true;
    case WM_SIZE:
      UpdateLayout();
      return false;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      ::BeginPaint(hwnd_, &ps);
      GetRenderBackend().PaintWindow(this, ps.rcPaint);
      ::EndPaint(hwnd_, &ps);
      lRes = 0;
      return true;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEWHEEL:
      RouteMouse(uMsg, wParam, lParam);
      lRes = 0;
      return true;
    case WM_MOUSELEAVE:
      if (hover_ != nullptr) {
        TEventUI leave;
        leave.Type = UIEVENT_MOUSELEAVE;
        leave.ptMouse = last_mouse_;
        CControlUI* left = hover_;
        hover_ = nullptr;
        DispatchEvent(left, leave);
      }
      return false;
    case WM_CHAR:
    case WM_KEYDOWN:
      if (focus_ != nullptr) {
        TEventUI event;
        event.Type = uMsg == WM_CHAR ? UIEVENT_CHAR : UIEVENT_KEYDOWN;
        event.chKey = static_cast<wchar_t>(wParam);
        event.wKeyState = ::GetKeyState(VK_SHIFT) < 0 ? MK_SHIFT : 0;
        event.wParam = wParam;
        event.lParam = lParam;
        DispatchEvent(focus_, event);
        lRes = 0;
        return true;
      }
      return false;
    default:
      return false;
  }
}

void CPaintManagerUI::SetInitSize(int cx, int cy) { init_size_ = SIZE{cx, cy}; }

void CPaintManagerUI::AddFont(int id, LPCWSTR name, int size, bool bold, bool underline, bool italic,
                              bool isDefault) {
  TFontInfoUI font;
  font.id = id;
  font.sFontName = name;
  font.iSize = ClampFontSize(size);
  font.bBold = bold;
  font.bUnderline = underline;
  font.bItalic = italic;
  fonts_[id] = font;
  if (isDefault) default_font_ = font;
}

const TFontInfoUI* CPaintManagerUI::GetFontInfo(int index) const {
  auto it = fonts_.find(index);
  return it != fonts_.end() ? &it->second : &default_font_;
}

const std::string* CPaintManagerUI::GetImageData(const CDuiString& name) {
  if (name.IsEmpty()) return nullptr;
  auto it = images_.find(name.str());
  if (it != images_.end()) return it->second.get();
  if (missing_images_.count(name.str()) != 0) return nullptr;
  auto bytes = std::make_shared<std::string>();
  std::string why;
  SkinReadResult result = ReadSkinFile(name, *bytes, &why);
  if (result != SkinReadResult::kOk) {
    missing_images_.insert(name.str());
    TraceSkinReadFailure(result, "image", name, why);
    return nullptr;
  }
  // A picture too large to decode sensibly is left out before anything
  // decodes it.
  std::uint32_t width = 0, height = 0;
  if (PngImageSize(*bytes, &width, &height) && !SkinImageSizeAllowed(width, height)) {
    missing_images_.insert(name.str());
    DebugTrace("skin image %s is too large: %u x %u (at most %llu pixels, %u a side): left out", Narrow(name).c_str(),
               width, height, static_cast<unsigned long long>(kMaxSkinImagePixels), kMaxSkinImageSide);
    return nullptr;
  }
  images_[name.str()] = bytes;
  return bytes.get();
}

void CPaintManagerUI::CheckImage(const CDuiString& name) { GetImageData(name); }

void CPaintManagerUI::SetFocus(CControlUI* control) {
  if (control == focus_) return;
  if (control != nullptr && (!control->IsVisible() || !control->IsEnabled())) return;
  CControlUI* old = focus_;
  focus_ = control;
  if (old != nullptr) {
    TEventUI event;
    event.Type = UIEVENT_KILLFOCUS;
    DispatchEvent(old, event);
    SendNotify(old, L"killfocus");
  }
  if (control != nullptr && focus_ == control) {
    TEventUI event;
    event.Type = UIEVENT_SETFOCUS;
    DispatchEvent(control, event);
    SendNotify(control, L"setfocus");
  }
}

void CPaintManagerUI::NeedUpdate() {
  if (in_layout_) {
    layout_pending_ = true;
    return;
  }
  UpdateLayout();
}

void CPaintManagerUI::UpdateLayout() {
  if (!root_ || hwnd_ == nullptr) return;
  if (in_layout_) {
    layout_pending_ = true;
    return;
  }
  in_layout_ = true;
  // A size change made while laying out (a scroll range that moves the
  // content) asks for one more pass; two are always enough.
  for (int pass = 0; pass < 3; ++pass) {
    layout_pending_ = false;
    RECT client = {0, 0, 0, 0};
    ::GetClientRect(hwnd_, &client);
    root_->SetPos(client);
    if (!layout_pending_) break;
  }
  in_layout_ = false;
  Invalidate();
}

void CPaintManagerUI::Invalidate() {
  if (hwnd_ != nullptr && !in_layout_) ::InvalidateRect(hwnd_, nullptr, FALSE);
}

void CPaintManagerUI::Invalidate(const RECT& rc) {
  if (hwnd_ != nullptr && !in_layout_ && rc.right > rc.left && rc.bottom > rc.top) {
    ::InvalidateRect(hwnd_, &rc, FALSE);
  }
}

SIZE CPaintManagerUI::MeasureText(const CDuiString& text, const TFontInfoUI* font, int width, UINT style) {
  return GetRenderBackend().MeasureText(text, font, width, style);
}

void CPaintManagerUI::Paint(IUIRender& render) {
  if (root_ && root_->IsVisible()) root_->DoPaint(render);
}

bool CPaintManagerUI::IsInside(CControlUI* control, CControlUI* ancestor) {
  for (CControlUI* c = control; c != nullptr; c = c->GetParent()) {
    if (c == ancestor) return true;
  }
  return false;
}

void CPaintManagerUI::ReapObjects(CControlUI* control, bool destroyed) {
  for (CControlUI** slot : {&focus_, &capture_, &hover_}) {
    if (*slot == nullptr) continue;
    if (*slot == control || (!destroyed && IsInside(*slot, control))) *slot = nullptr;
  }
}

}  // namespace DuiLib
