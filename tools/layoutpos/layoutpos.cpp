// layoutpos: lays out one layout of a skin archive with the window
// framework, headless, and prints where every named control lies, so that
// scripts and the end-to-end tests click at the controls' real places
// instead of at numbers copied from the layouts.
//
//   layoutpos SKIN_ZIP LAYOUT [--size W,H] [--set NAME.ATTR=VALUE]... [--centre NAME]
//   layoutpos --folder-dialog [--size W,H] [--set ...]... [--centre NAME]
//
// SKIN_ZIP is a host path of a skin.zip, LAYOUT the layout's name in it
// ("MxInstallMainWnd.xml"); --folder-dialog takes the framework's own
// folder chooser (the layout SHBrowseForFolderW shows). --size lays the root out at that client size
// (default: the layout's own "size"). --set gives a control an attribute
// before the layout runs, as a window does at run time (the installer's
// main page sets the heights and visibility of its sections):
//   --set VerticalLayoutCustom.visible=true --set VerticalLayoutCustom.height=90
//
// Output, one JSON object on one line:
//   {"layout": "...", "size": [w, h], "caption": [l, t, r, b],
//    "controls": {"ButtonInstall": {"class": "Button", "rect": [l, t, r, b],
//                 "centre": [x, y], "visible": true, "enabled": true}, ...}}
// Containers also give their "inset" [l, t, r, b], text lists their
// "rowHeight" (the rows are made at run time). Rectangles are in client
// coordinates. "visible" is false when the control
// or one of its parents is hidden. With --centre only "X Y", the centre of
// that control, for shell scripts. Exit status 1 with a message on error
// output when the archive, the layout or a named control is missing, or
// when the --centre control is hidden.

#include "UIlib.h"
#include "host_text.h"
#include "path_map.h"
#include "ui_folder_dialog.h"
#include "ui_text_list.h"

#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace DuiLib;

namespace {

struct Setting {
  std::string control;
  std::string attribute;
  std::string value;
};

int Usage() {
  std::fprintf(stderr,
               "usage: layoutpos SKIN_ZIP LAYOUT [--size W,H] [--set NAME.ATTR=VALUE]... [--centre NAME]\n"
               "       layoutpos --folder-dialog [--size W,H] [--set NAME.ATTR=VALUE]... [--centre NAME]\n");
  return 2;
}

// The folder chooser keeps its layout text to itself; a subclass reads it.
class FolderDialogLayout : public CFolderDialogWnd {
 public:
  FolderDialogLayout() : CFolderDialogWnd(L"") {}
  std::string Text() { return win32::HostUtf8(GetSkinFile().str()); }
};

// Builds the layout into the manager: the folder chooser's, or one of a skin
// archive. Null (with a message) when it cannot.
CControlUI* BuildLayout(const std::string& skinZip, const std::string& layout, CPaintManagerUI* manager) {
  CDialogBuilder builder;
  if (skinZip.empty()) {
    FolderDialogLayout dialog;  // its CreateControl makes the text list
    return builder.CreateFromText(dialog.Text(), L"folder dialogue", &dialog, manager);
  }
  // The framework reads skins by Windows path: the archive's folder as
  // the resource path, its file name as the resource archive.
  size_t slash = skinZip.rfind('/');
  std::string folder = slash == std::string::npos ? "." : skinZip.substr(0, slash);
  std::string zipName = slash == std::string::npos ? skinZip : skinZip.substr(slash + 1);
  char* absolute = realpath(folder.c_str(), nullptr);
  if (absolute == nullptr) {
    std::fprintf(stderr, "layoutpos: no folder %s\n", folder.c_str());
    return nullptr;
  }
  std::wstring windowsFolder = win32::WindowsPathOfHost(absolute);
  std::free(absolute);
  CPaintManagerUI::SetResourcePath(windowsFolder.c_str());
  CPaintManagerUI::SetResourceZip(win32::WideFromHostUtf8(zipName).c_str());
  std::wstring wideLayout = win32::WideFromHostUtf8(layout);
  CControlUI* root = builder.Create(wideLayout.c_str(), nullptr, nullptr, manager);
  if (root == nullptr) std::fprintf(stderr, "layoutpos: cannot build %s from %s\n", layout.c_str(), skinZip.c_str());
  return root;
}

// "NAME.ATTR=VALUE"; false when a part is missing.
bool ParseSetting(const std::string& text, Setting* setting) {
  size_t dot = text.find('.');
  size_t equals = text.find('=');
  if (dot == std::string::npos || equals == std::string::npos || dot == 0 || equals < dot + 2) return false;
  setting->control = text.substr(0, dot);
  setting->attribute = text.substr(dot + 1, equals - dot - 1);
  setting->value = text.substr(equals + 1);
  return true;
}

bool ShownWithParents(CControlUI* control) {
  for (CControlUI* c = control; c != nullptr; c = c->GetParent())
    if (!c->IsVisible()) return false;
  return true;
}

Json::Value Quad(LONG a, LONG b, LONG c, LONG d) {
  Json::Value list(Json::arrayValue);
  for (LONG v : {a, b, c, d}) list.append(static_cast<Json::Int>(v));
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  std::string skinZip, layout = "folder dialogue";
  int first = 2;
  if (argc < 2) return Usage();
  if (std::string(argv[1]) != "--folder-dialog") {
    if (argc < 3) return Usage();
    skinZip = argv[1];
    layout = argv[2];
    first = 3;
  }
  SIZE size = {0, 0};
  std::vector<Setting> settings;
  std::string centreOf;
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--size" && i + 1 < argc) {
      int cx = 0, cy = 0;
      if (std::sscanf(argv[++i], "%d,%d", &cx, &cy) != 2 || cx <= 0 || cy <= 0) return Usage();
      size = SIZE{cx, cy};
    } else if (arg == "--set" && i + 1 < argc) {
      Setting setting;
      if (!ParseSetting(argv[++i], &setting)) return Usage();
      settings.push_back(setting);
    } else if (arg == "--centre" && i + 1 < argc) {
      centreOf = argv[++i];
    } else {
      return Usage();
    }
  }

  CPaintManagerUI manager;
  std::unique_ptr<CControlUI> root(BuildLayout(skinZip, layout, &manager));
  if (!root) return 1;
  for (const Setting& setting : settings) {
    std::wstring name = win32::WideFromHostUtf8(setting.control);
    CControlUI* control = manager.FindSubControlByName(root.get(), name.c_str());
    if (control == nullptr) {
      std::fprintf(stderr, "layoutpos: %s has no control %s\n", layout.c_str(), setting.control.c_str());
      return 1;
    }
    control->SetAttribute(win32::WideFromHostUtf8(setting.attribute).c_str(),
                          win32::WideFromHostUtf8(setting.value).c_str());
  }
  if (size.cx == 0) size = manager.GetInitSize();
  root->SetPos(RECT{0, 0, size.cx, size.cy});

  if (!centreOf.empty()) {
    std::wstring name = win32::WideFromHostUtf8(centreOf);
    CControlUI* control = manager.FindSubControlByName(root.get(), name.c_str());
    if (control == nullptr || !ShownWithParents(control)) {
      std::fprintf(stderr, "layoutpos: %s has no visible control %s\n", layout.c_str(), centreOf.c_str());
      return 1;
    }
    const RECT& rc = control->GetPos();
    std::printf("%d %d\n", static_cast<int>((rc.left + rc.right) / 2), static_cast<int>((rc.top + rc.bottom) / 2));
    return 0;
  }

  Json::Value out(Json::objectValue);
  out["layout"] = layout;
  out["size"] = Json::Value(Json::arrayValue);
  out["size"].append(static_cast<Json::Int>(size.cx));
  out["size"].append(static_cast<Json::Int>(size.cy));
  const RECT& caption = manager.GetCaptionRect();
  out["caption"] = Quad(caption.left, caption.top, caption.right, caption.bottom);
  Json::Value controls(Json::objectValue);
  root->ForEach([&](CControlUI* control) {
    std::string name = win32::HostUtf8(control->GetName().str());
    if (name.empty()) return;
    const RECT& rc = control->GetPos();
    Json::Value entry(Json::objectValue);
    entry["class"] = win32::HostUtf8(control->GetClass());
    entry["rect"] = Quad(rc.left, rc.top, rc.right, rc.bottom);
    entry["centre"] = Json::Value(Json::arrayValue);
    entry["centre"].append(static_cast<Json::Int>((rc.left + rc.right) / 2));
    entry["centre"].append(static_cast<Json::Int>((rc.top + rc.bottom) / 2));
    entry["visible"] = ShownWithParents(control);
    entry["enabled"] = control->IsEnabled();
    if (auto* container = static_cast<CContainerUI*>(control->GetInterface(L"Container"))) {
      const RECT inset = container->GetInset();
      entry["inset"] = Quad(inset.left, inset.top, inset.right, inset.bottom);
    }
    if (auto* list = static_cast<CTextListUI*>(control->GetInterface(L"TextList")))
      entry["rowHeight"] = list->GetRowHeight();
    controls[name] = entry;
  });
  out["controls"] = controls;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  std::cout << Json::writeString(writer, out) << "\n";
  return 0;
}
