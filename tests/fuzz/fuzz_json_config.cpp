// JSON configuration files (install.json, update.json): Load and every
// reader of JsonConfig, and ReadUpdateConfig, over the input as the file.
#include <exception>
#include <list>
#include <string>

#include "JsonConfig.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = fuzzsupport::MachineRoot() + "/drive_c/fuzz/config.json";
  const std::wstring path = L"C:/fuzz/config.json";
  fuzzsupport::WriteHostFile(file, data, size);

  JsonConfig config;
  if (config.Load(path)) {
    std::wstring value;
    config.GetConfigByName(L"defaultpath", value);
    config.GetConfigByName(L"version", value);
    std::list<ShortcutItem> shortcuts;
    config.GetShortcuts(shortcuts);
    std::list<ExecuteItem> executes;
    config.GetExecutes(executes);
    PackageVersion package;
    try {
      config.GetPackageInfo(L"updateravlo", package);
    } catch (const std::exception&) {
      // A type error goes to the caller by design.
    }
  }
  UpdateConfig update;
  ReadUpdateConfig(path, update);
  return 0;
}
