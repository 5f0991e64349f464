#include "ui_builder.h"

#include "ui_trace.h"
#include "host_text.h"
#include "ui_attributes.h"
#include "ui_container.h"
#include "ui_controls.h"
#include "ui_manager.h"
#include "ui_resource.h"
#include "ui_richedit.h"
#include "ui_scroll_text.h"

#include <pugixml.hpp>

#include <memory>

namespace DuiLib {

CControlUI* CreateControlOfClass(const std::wstring& name) {
  if (name == L"Control") return new CControlUI;
  if (name == L"Container") return new CContainerUI;
  if (name == L"VerticalLayout") return new CVerticalLayoutUI;
  if (name == L"HorizontalLayout") return new CHorizontalLayoutUI;
  if (name == L"Label") return new CLabelUI;
  if (name == L"Text") return new CTextUI;
  if (name == L"Button") return new CButtonUI;
  if (name == L"Option") return new COptionUI;
  if (name == L"CheckBox") return new CCheckBoxUI;
  if (name == L"Edit") return new CEditUI;
  if (name == L"Progress") return new CProgressUI;
  if (name == L"RichEdit") return new CRichEditUI;
  if (name == L"ScrollText") return new CScrollTextUI;
  return nullptr;
}

namespace {

std::wstring Wide(const char* text) { return win32::WideFromHostUtf8(text != nullptr ? text : ""); }

class TreeBuilder {
 public:
  TreeBuilder(const CDuiString& layout, IDialogBuilderCallback* callback)
      : layout_(win32::HostUtf8(layout.str())), callback_(callback) {}

  // A control and its children; null for an element of an unknown class.
  std::unique_ptr<CControlUI> Build(const pugi::xml_node& node) {
    std::wstring cls = Wide(node.name());
    std::unique_ptr<CControlUI> control(CreateControlOfClass(cls));
    if (!control && callback_ != nullptr) control.reset(callback_->CreateControl(cls.c_str()));
    if (!control) {
      DebugTrace("skin layout %s: unknown control class %s left out", layout_.c_str(), node.name());
      return nullptr;
    }
    for (const pugi::xml_attribute& attr : node.attributes()) {
      control->SetAttribute(Wide(attr.name()).c_str(), Wide(attr.value()).c_str());
    }
    auto* container = static_cast<CContainerUI*>(control->GetInterface(L"Container"));
    for (const pugi::xml_node& child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      std::unique_ptr<CControlUI> item = Build(child);
      if (!item) continue;
      if (container == nullptr) {
        DebugTrace("skin layout %s: %s cannot hold %s", layout_.c_str(), node.name(), child.name());
        continue;
      }
      container->Add(item.release());
    }
    return control;
  }

 private:
  std::string layout_;
  IDialogBuilderCallback* callback_;
};

// Limits of a layout: the builder and the layout recurse once per level,
// and the arithmetic of a layout stays far from overflow with at most this
// many controls of clamped sizes.
const int kMaxLayoutDepth = 256;
const int kMaxLayoutElements = 10000;

// False (and the reason in `why`) when the document nests deeper or holds
// more elements than a layout may. Walks without recursion.
bool WithinLayoutLimits(const pugi::xml_document& doc, std::string* why) {
  int depth = 0;
  int elements = 0;
  pugi::xml_node node = doc.first_child();
  while (node) {
    if (node.type() == pugi::node_element) {
      if (++elements > kMaxLayoutElements) {
        *why = "holds more than " + std::to_string(kMaxLayoutElements) + " elements";
        return false;
      }
    }
    if (node.first_child()) {
      if (++depth > kMaxLayoutDepth) {
        *why = "is nested deeper than " + std::to_string(kMaxLayoutDepth) + " levels";
        return false;
      }
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) {
      node = node.parent();
      --depth;
    }
    if (node) node = node.next_sibling();
  }
  return true;
}

void ApplyWindowAttributes(const pugi::xml_node& window, CPaintManagerUI* manager) {
  for (const pugi::xml_attribute& attr : window.attributes()) {
    std::string name = attr.name();
    std::wstring value = Wide(attr.value());
    if (name == "size") {
      SIZE size = ParseSizeAttribute(value.c_str());
      manager->SetInitSize(size.cx, size.cy);
    } else if (name == "caption") {
      manager->SetCaptionRect(ParseRectAttribute(value.c_str()));
    } else if (name == "sizebox") {
      manager->SetSizeBox(ParseRectAttribute(value.c_str()));
    } else if (name == "mininfo") {
      SIZE size = ParseSizeAttribute(value.c_str());
      manager->SetMinInfo(size.cx, size.cy);
    } else if (name == "maxinfo") {
      SIZE size = ParseSizeAttribute(value.c_str());
      manager->SetMaxInfo(size.cx, size.cy);
    } else if (name == "roundcorner") {
      SIZE size = ParseSizeAttribute(value.c_str());
      manager->SetRoundCorner(size.cx, size.cy);
    }
  }
  for (const pugi::xml_node& font : window.children("Font")) {
    manager->AddFont(font.attribute("id").as_int(), Wide(font.attribute("name").value()).c_str(),
                     font.attribute("size").as_int(12), font.attribute("bold").as_bool(),
                     font.attribute("underline").as_bool(), font.attribute("italic").as_bool(),
                     font.attribute("default").as_bool());
  }
}

}  // namespace

CControlUI* CDialogBuilder::Create(LPCWSTR xmlName, LPCWSTR, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI*) {
  // Text that starts with '<' is the layout itself, not a name in the skin.
  if (xmlName != nullptr && xmlName[0] == L'<') {
    return CreateFromText(win32::HostUtf8(xmlName), CDuiString(L"(inline layout)"), callback, manager);
  }
  CDuiString name(xmlName);
  std::string xml;
  std::string why;
  SkinReadResult result = ReadSkinFile(name, xml, &why);
  if (result != SkinReadResult::kOk) {
    TraceSkinReadFailure(result, "layout", name, why);
    return nullptr;
  }
  return CreateFromText(xml, name, callback, manager);
}

CControlUI* CDialogBuilder::CreateFromText(const std::string& xml, const CDuiString& name,
                                           IDialogBuilderCallback* callback, CPaintManagerUI* manager) {
  std::string label = win32::HostUtf8(name.str());
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    DebugTrace("skin layout %s is not valid XML: %s at offset %ld", label.c_str(), parsed.description(),
               static_cast<long>(parsed.offset));
    return nullptr;
  }
  std::string why;
  if (!WithinLayoutLimits(doc, &why)) {
    DebugTrace("skin layout %s %s: not loaded", label.c_str(), why.c_str());
    return nullptr;
  }
  pugi::xml_node window = doc.child("Window");
  pugi::xml_node top = window ? window : doc;
  if (window && manager != nullptr) ApplyWindowAttributes(window, manager);
  TreeBuilder builder(name, callback);
  for (const pugi::xml_node& node : top.children()) {
    if (node.type() != pugi::node_element) continue;
    std::string element = node.name();
    if (element == "Font" || element == "Image" || element == "Default") continue;
    std::unique_ptr<CControlUI> root = builder.Build(node);
    if (root) return root.release();
  }
  DebugTrace("skin layout %s holds no control", label.c_str());
  return nullptr;
}

}  // namespace DuiLib
