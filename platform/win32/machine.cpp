/*
 * Finds the machine's root directory and reads its settings file machine.json. MachineRoot takes
 * the root from WIN32_MACHINE_ROOT, else from HOME (falling back to /tmp), and creates it when
 * missing. CurrentMachineSettings stats the file on every call and parses it again only when its
 * path, modification time or size changed; while it is absent, defaults are returned.
 * ParseSettings keeps the default for each key that is missing or of the wrong JSON type.
 */
#include "machine.h"

#include "host_text.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include <json/json.h>

namespace win32 {

namespace {

// Creates each prefix in turn; mkdir errors are ignored, so existing directories are fine.
// Example: "/a//b" makes "/a" then "/a/b", skipping the empty component.
void MakeDirs(const std::string& path) {
  std::string partial;
  std::istringstream parts(path);
  std::string part;
  if (!path.empty() && path[0] == '/') partial = "/";
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    partial += part;
    ::mkdir(partial.c_str(), 0755);
    partial += '/';
  }
}

// Drops '-' and ':' and converts each pair of hex digits, so "00-1A-2B" gives 00 1A 2B. An odd
// last digit is dropped; a pair gives strtoul's value of its leading hex digits, 0 when there are
// none.
std::vector<uint8_t> ParseMac(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::string digits;
  for (char c : text) {
    if (c == '-' || c == ':') continue;
    digits += c;
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
  }
  return bytes;
}

MachineSettings ParseSettings(const std::string& file) {
  MachineSettings settings;
  std::ifstream in(file, std::ios::binary);
  if (!in) return settings;
  Json::CharReaderBuilder builder;
  Json::Value root;
  std::string errors;
  // An unreadable file, a parse error or a non-object root leaves every setting at its default.
  if (!Json::parseFromStream(builder, in, &root, &errors) || !root.isObject()) return settings;

  if (root["network"].isBool()) settings.network = root["network"].asBool();
  if (root["ansiCodePage"].isIntegral()) settings.ansiCodePage = root["ansiCodePage"].asUInt();
  const Json::Value& disks = root["diskFree"];
  if (disks.isObject()) {
    for (const auto& name : disks.getMemberNames()) {
      if (name.empty() || !disks[name].isIntegral()) continue;
      // Only each key's first character counts, uppercased, so "c" and "C:" both set drive C; keys
      // sharing a letter overwrite one another.
      char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
      settings.diskFree[letter] = disks[name].asUInt64();
    }
  }
  const Json::Value& adapters = root["adapters"];
  // A present array replaces the default list, even when empty; a field an element lacks keeps its
  // default.
  if (adapters.isArray()) {
    std::vector<AdapterSetting> list;
    for (const auto& a : adapters) {
      AdapterSetting adapter;
      if (a["type"].isIntegral()) adapter.type = a["type"].asInt();
      if (a["mac"].isString()) adapter.mac = ParseMac(a["mac"].asString());
      if (a["name"].isString()) adapter.name = a["name"].asString();
      list.push_back(adapter);
    }
    settings.adapters = list;
  }
  const Json::Value& screen = root["screen"];
  // Used only when it holds exactly two integers.
  if (screen.isArray() && screen.size() == 2 && screen[0].isIntegral() && screen[1].isIntegral()) {
    settings.screen = std::make_pair(screen[0].asInt(), screen[1].asInt());
  }
  if (root["browseFolder"].isString()) settings.browseFolder = WideFromHostUtf8(root["browseFolder"].asString());
  if (root["hostBrowser"].isBool()) settings.hostBrowser = root["hostBrowser"].asBool();
  return settings;
}

}  // namespace

std::string MachineRoot() {
  std::string root;
  // A set, non-empty variable wins over HOME.
  if (const char* env = std::getenv("WIN32_MACHINE_ROOT"); env && *env) {
    root = env;
  } else {
    const char* home = std::getenv("HOME");
    root = std::string(home && *home ? home : "/tmp") + "/.local/share/win32-machine";
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  struct stat st;
  // Creation is tried only when stat fails, and its failure is not reported here.
  if (::stat(root.c_str(), &st) != 0) MakeDirs(root);
  return root;
}

std::string MachinePath(const std::string& relative) { return MachineRoot() + "/" + relative; }

MachineSettings CurrentMachineSettings() {
  static std::mutex lock;
  static std::string cachedFile;
  static struct timespec cachedTime {};
  static off_t cachedSize = -1;
  static MachineSettings cached;

  const std::string file = MachinePath("machine.json");
  struct stat st;
  // The stat happens before the lock is taken.
  const bool exists = ::stat(file.c_str(), &st) == 0;

  std::lock_guard<std::mutex> guard(lock);
  if (!exists) {
    // Clearing the path forces a parse when the file comes back, even with the same time and size.
    cachedFile.clear();
    return MachineSettings{};
  }
  // The path is part of the key because the root can change with the environment.
  if (file != cachedFile || st.st_mtim.tv_sec != cachedTime.tv_sec ||
      st.st_mtim.tv_nsec != cachedTime.tv_nsec || st.st_size != cachedSize) {
    cached = ParseSettings(file);
    cachedFile = file;
    cachedTime = st.st_mtim;
    cachedSize = st.st_size;
  }
  return cached;
}

}  // namespace win32
