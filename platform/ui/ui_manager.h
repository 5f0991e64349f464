// CPaintManagerUI: the manager of one window's control tree (layout, mouse
// and keyboard routing, notifications, the skin's fonts and images) and the
// process-wide set-up of the framework (instance, skin location, message
// loop, drawing backend).
#pragma once

#include "ui_control.h"
#include "ui_render.h"

#include <windows.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DuiLib {

// Posted by a manager to its own window after the layout is attached; its
// arrival sends "windowinit". Chosen above the programs' WM_USER range.
#define UIMSG_WINDOWINIT (WM_APP + 0x7F01)

class CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // Process set-up.
  static void SetInstance(HINSTANCE instance);
  static HINSTANCE GetInstance();
  // The program's directory with a trailing backslash.
  static CDuiString GetInstancePath();
  static CDuiString GetCurrentPath();
  static void SetResourcePath(LPCWSTR path);
  static CDuiString GetResourcePath();
  // Layouts and images come from this archive in the resource directory.
  // The archive is opened for each read (cached or not), so a replaced
  // archive is read anew.
  static void SetResourceZip(LPCWSTR zipName, bool cachedResourceZip = false);
  static CDuiString GetResourceZip();
  // Pumps the thread's messages until WM_QUIT.
  static void MessageLoop();
  // True when a pre-message filter of the message's window consumed it;
  // only otherwise does the caller translate and dispatch it itself.
  static bool TranslateMessage(const MSG* msg);

  // Per window.
  void Init(HWND hwnd);
  HWND GetPaintWindow() const { return hwnd_; }
  // Takes ownership of the tree and lays it out. With postWindowInit it
  // posts the message that later sends "windowinit" (WindowImplBase posts
  // it itself, after InitWindow).
  bool AttachDialog(CControlUI* root, bool postWindowInit = true);
  void PostWindowInit();
  // The window is gone: the tree stays, without a window.
  void DetachWindow();
  // Names the layout in log lines about it.
  void SetLayoutName(const CDuiString& name) { layout_name_ = name; }
  CDuiString GetLayoutName() const { return layout_name_; }
  CControlUI* GetRoot() const { return root_.get(); }

  // Null (and a log line naming the layout) when the layout has no such
  // control.
  CControlUI* FindControl(LPCWSTR name) const;
  // The control under a client point that takes mouse input, or null.
  CControlUI* FindControl(POINT pt) const;
  CControlUI* FindSubControlByName(CControlUI* parent, LPCWSTR name) const;

  bool AddNotifier(INotifyUI* notifier);
  bool RemoveNotifier(INotifyUI* notifier);
  // The sender's OnNotify delegates first, then every notifier.
  void SendNotify(TNotifyUI& msg, bool async = false);
  void SendNotify(CControlUI* control, LPCWSTR type, WPARAM wParam = 0, LPARAM lParam = 0, bool async = false);

  bool AddPreMessageFilter(IMessageFilterUI* filter);
  bool RemovePreMessageFilter(IMessageFilterUI* filter);
  bool AddMessageFilter(IMessageFilterUI* filter);
  bool RemoveMessageFilter(IMessageFilterUI* filter);
  bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  // The window procedure's share: layout on WM_SIZE, mouse and keyboard to
  // controls, painting, "windowinit". True when the message was handled.
  bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

  // From the layout's <Window> element.
  SIZE GetInitSize() const { return init_size_; }
  void SetInitSize(int cx, int cy);
  const RECT& GetSizeBox() const { return size_box_; }
  void SetSizeBox(const RECT& rc) { size_box_ = rc; }
  const RECT& GetCaptionRect() const { return caption_; }
  void SetCaptionRect(const RECT& rc) { caption_ = rc; }
  SIZE GetRoundCorner() const { return round_corner_; }
  void SetRoundCorner(int cx, int cy) { round_corner_ = SIZE{cx, cy}; }
  SIZE GetMinInfo() const { return min_info_; }
  void SetMinInfo(int cx, int cy) { min_info_ = SIZE{cx, cy}; }
  SIZE GetMaxInfo() const { return max_info_; }
  void SetMaxInfo(int cx, int cy) { max_info_ = SIZE{cx, cy}; }

  // Fonts of the skin by index; -1 or an unknown index gives the default.
  void AddFont(int id, LPCWSTR name, int size, bool bold, bool underline, bool italic, bool isDefault);
  const TFontInfoUI* GetFontInfo(int index) const;

  // Skin images: the bytes of a named image (read once), or null when the
  // skin lacks it (logged once per name).
  const std::string* GetImageData(const CDuiString& name);
  // Logs a missing image without keeping its bytes.
  void CheckImage(const CDuiString& name);

  CControlUI* GetFocus() const { return focus_; }
  void SetFocus(CControlUI* control);

  // Lays the tree out in the client rectangle now (also done on WM_SIZE and
  // whenever a size, padding or visibility changes).
  void NeedUpdate();
  void UpdateLayout();
  // Marks the window (or a part of it) for painting; the backend paints it.
  void Invalidate();
  void Invalidate(const RECT& rc);
  // The size of a text in a font (see IUIRender::MeasureText).
  SIZE MeasureText(const CDuiString& text, const TFontInfoUI* font, int width, UINT style);
  // A paint pass over the tree into the backend's render.
  void Paint(IUIRender& render);

  // A control leaves the tree, is hidden or disabled: forget it as focus,
  // capture and hover target (with its descendants when not destroyed).
  void ReapObjects(CControlUI* control, bool destroyed = true);

 private:
  static bool IsInside(CControlUI* control, CControlUI* ancestor);
  void RouteMouse(UINT uMsg, WPARAM wParam, LPARAM lParam);

  HWND hwnd_ = nullptr;
  CDuiString layout_name_;
  std::unique_ptr<CControlUI> root_;
  std::vector<INotifyUI*> notifiers_;
  std::vector<IMessageFilterUI*> pre_filters_;
  std::vector<IMessageFilterUI*> filters_;
  SIZE init_size_ = {0, 0};
  RECT size_box_ = {0, 0, 0, 0};
  RECT caption_ = {0, 0, 0, 0};
  SIZE round_corner_ = {0, 0};
  SIZE min_info_ = {0, 0};
  SIZE max_info_ = {0, 0};
  std::map<int, TFontInfoUI> fonts_;
  TFontInfoUI default_font_;
  std::map<std::wstring, std::shared_ptr<std::string>> images_;
  std::set<std::wstring> missing_images_;
  CControlUI* focus_ = nullptr;
  CControlUI* capture_ = nullptr;
  CControlUI* hover_ = nullptr;
  POINT last_mouse_ = {0, 0};
  bool in_layout_ = false;
  bool layout_pending_ = false;
  bool window_init_sent_ = false;
  bool attached_to_backend_ = false;
};

}  // namespace DuiLib
