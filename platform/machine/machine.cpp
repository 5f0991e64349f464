#include "machine.h"

#include "host_text.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include <json/json.h>

namespace win32 {

namespace {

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

// Reads the settings out of machine.json's document. A value of the wrong
// type or out of range is left out, so the real value (or the default)
// stands, and its key is added to `ignored`.
class SettingsReader {
 public:
  SettingsReader(MachineSettings* settings, std::vector<std::string>* ignored)
      : settings_(settings), ignored_(ignored) {}

  void Read(const Json::Value& root) {
    const Json::Value& network = root["network"];
    if (Present(network, network.isBool(), "network")) settings_->network = network.asBool();

    const Json::Value& codePage = root["ansiCodePage"];
    if (Present(codePage, codePage.isUInt() && InRange(codePage.asUInt(), 1, 65535), "ansiCodePage")) {
      settings_->ansiCodePage = codePage.asUInt();
    }
    const Json::Value& oemCodePage = root["oemCodePage"];
    if (Present(oemCodePage, oemCodePage.isUInt() && InRange(oemCodePage.asUInt(), 1, 65535), "oemCodePage")) {
      settings_->oemCodePage = oemCodePage.asUInt();
    }

    const Json::Value& disks = root["diskFree"];
    if (Present(disks, disks.isObject(), "diskFree")) {
      for (const auto& name : disks.getMemberNames()) {
        const Json::Value& bytes = disks[name];
        if (!Present(bytes, !name.empty() && bytes.isUInt64(), "diskFree." + name)) continue;
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        settings_->diskFree[letter] = bytes.asUInt64();
      }
    }

    const Json::Value& adapters = root["adapters"];
    if (Present(adapters, adapters.isArray(), "adapters")) {
      std::vector<AdapterSetting> list;
      for (Json::ArrayIndex i = 0; i < adapters.size(); ++i) {
        const std::string key = "adapters[" + std::to_string(i) + "]";
        const Json::Value& a = adapters[i];
        if (!Present(a, a.isObject(), key)) continue;
        AdapterSetting adapter;
        const Json::Value& type = a["type"];
        if (Present(type, type.isInt() && type.asInt() >= 0, key + ".type")) adapter.type = type.asInt();
        const Json::Value& mac = a["mac"];
        if (Present(mac, mac.isString(), key + ".mac")) adapter.mac = ParseMac(mac.asString());
        const Json::Value& name = a["name"];
        if (Present(name, name.isString(), key + ".name")) adapter.name = name.asString();
        list.push_back(adapter);
      }
      settings_->adapters = list;
    }

    const Json::Value& screen = root["screen"];
    if (Present(screen, screen.isArray() && screen.size() == 2 && ScreenSide(screen[0]) && ScreenSide(screen[1]),
                "screen")) {
      settings_->screen = std::make_pair(screen[0].asInt(), screen[1].asInt());
    }

    const Json::Value& folder = root["browseFolder"];
    if (Present(folder, folder.isString(), "browseFolder")) {
      settings_->browseFolder = WideFromHostUtf8(folder.asString());
    }

    const Json::Value& hostBrowser = root["hostBrowser"];
    if (Present(hostBrowser, hostBrowser.isBool(), "hostBrowser")) settings_->hostBrowser = hostBrowser.asBool();
  }

 private:
  static bool InRange(unsigned value, unsigned low, unsigned high) { return value >= low && value <= high; }
  static bool ScreenSide(const Json::Value& v) { return v.isInt() && v.asInt() >= 1 && v.asInt() <= 65535; }

  // True when the value is there and usable; a value that is there (not
  // null) but unusable is noted.
  bool Present(const Json::Value& value, bool usable, const std::string& key) {
    if (value.isNull()) return false;
    if (!usable) ignored_->push_back(key);
    return usable;
  }

  MachineSettings* settings_;
  std::vector<std::string>* ignored_;
};

MachineSettings ParseSettings(const std::string& file) {
  MachineSettings settings;
  std::ifstream in(file, std::ios::binary);
  if (!in) return settings;
  std::vector<std::string> ignored;
  try {
    Json::CharReaderBuilder builder;
    Json::Value root;
    std::string errors;
    const bool parsed = Json::parseFromStream(builder, in, &root, &errors);
    if (!parsed || !root.isObject()) {
      std::fprintf(stderr, "win32: %s %s; it counts as empty\n", file.c_str(),
                   parsed ? "is not a JSON object" : "does not parse");
      return settings;
    }
    SettingsReader(&settings, &ignored).Read(root);
  } catch (const std::exception&) {
    // The reader gives up on a document nested too deep.
    std::fprintf(stderr, "win32: %s does not parse; it counts as empty\n", file.c_str());
    return MachineSettings{};
  }
  if (!ignored.empty()) {
    std::string keys;
    for (const auto& key : ignored) keys += (keys.empty() ? "" : ", ") + key;
    std::fprintf(stderr, "win32: %s: wrong type or out of range, ignored: %s\n", file.c_str(), keys.c_str());
  }
  return settings;
}

}  // namespace

std::string MachineRoot() {
  std::string root;
  if (const char* env = std::getenv("WIN32_MACHINE_ROOT"); env && *env) {
    root = env;
  } else {
    const char* home = std::getenv("HOME");
    root = std::string(home && *home ? home : "/tmp") + "/.local/share/win32-machine";
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  struct stat st;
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
  const bool exists = ::stat(file.c_str(), &st) == 0;

  std::lock_guard<std::mutex> guard(lock);
  if (!exists) {
    cachedFile.clear();
    return MachineSettings{};
  }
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
