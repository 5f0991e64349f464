// The emulated machine: its root directory on the host and the settings of
// <root>/machine.json. Every key of machine.json is optional.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace win32 {

struct AdapterSetting {
  int type = 6;                // 6 Ethernet, 71 wireless
  std::vector<uint8_t> mac;    // address bytes
  std::string name;
};

struct MachineSettings {
  std::optional<bool> network;                 // connected or not
  unsigned ansiCodePage = 936;                 // CP_ACP: Simplified Chinese Windows
  // CP_OEMCP, the code page cmd reads batch files in; 0 when machine.json
  // names none: then 936 under ANSI 936, 850 under 1252, else the ANSI one.
  unsigned oemCodePage = 0;
  std::map<char, uint64_t> diskFree;           // upper-case drive letter -> free bytes
  std::optional<std::vector<AdapterSetting>> adapters;
  std::optional<std::pair<int, int>> screen;   // width, height
  // The folder the machine's user picks in the folder chooser (a Windows
  // path); empty when absent or null, which reads as cancelled.
  std::wstring browseFolder;
  // Web addresses opened on the machine also go to the host's browser
  // (xdg-open); by default they are only recorded.
  bool hostBrowser = false;
};

// Host directory of the machine: $WIN32_MACHINE_ROOT, or a per-user default
// under ~/.local/share. Created when missing; no trailing slash.
std::string MachineRoot();

// A host path below the machine root ("registry", "drive_c", ...).
std::string MachinePath(const std::string& relative);

// Settings of the current root. Re-read when machine.json changes, so a test
// may rewrite it while the program runs. A broken file counts as empty.
MachineSettings CurrentMachineSettings();

}  // namespace win32
