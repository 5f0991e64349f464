// What the installer reads from install.json.
#pragma once

#include <list>
#include <string>

#include "JsonConfig.h"

struct InstallConfig {
  std::wstring version;      // "version": written to the Uninstall entry
  std::wstring installDir;   // "defaultpath" + product word, with a final backslash
  std::wstring mainApp;      // "mainapp": main program, relative to the install directory
  std::wstring officialUrl;  // "officialurl"
  std::wstring url;          // "url": base address of the web service
  std::list<ShortcutItem> shortcuts;  // "shortcut"
  std::list<ExecuteItem> executes;    // "execute"
};
