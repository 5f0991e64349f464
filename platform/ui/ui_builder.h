// CDialogBuilder: builds a control tree from a layout of the skin.
//
// A layout is XML: a <Window> element whose attributes describe the window
// (size="w,h", caption="l,t,r,b", sizebox="l,t,r,b", mininfo, maxinfo,
// roundcorner), <Font id= name= size= bold= default=> elements, and one root
// control. Controls are elements named by their class (VerticalLayout,
// HorizontalLayout, Container, Control, Label, Text, Button, Option,
// CheckBox, Edit, Progress, RichEdit, ScrollText) with attributes such as name, text,
// width, height, padding, inset, childpadding, float, pos, visible,
// enabled, bkimage, bkcolor, textcolor, font, align, normalimage ...
#pragma once

#include "ui_control.h"

#include <string>

namespace DuiLib {

class CPaintManagerUI;

class CDialogBuilder {
 public:
  // Reads the layout from the skin and builds it (a name that starts with
  // '<' is the layout's XML text itself); the window attributes go to the
  // manager. Null (and a log line saying why) when the skin or the
  // layout is missing or is not valid XML.
  CControlUI* Create(LPCWSTR xmlName, LPCWSTR type = nullptr, IDialogBuilderCallback* callback = nullptr,
                     CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
  // The same from XML text; name only labels log lines.
  CControlUI* CreateFromText(const std::string& xml, const CDuiString& name, IDialogBuilderCallback* callback,
                             CPaintManagerUI* manager);
};

// A control of a known class word, or null.
CControlUI* CreateControlOfClass(const std::wstring& name);

}  // namespace DuiLib
