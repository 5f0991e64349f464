// The updater's round trip of a JSON file (update.json, channel.json): Load,
// the setters, Save. Whatever the input, a file that loaded is either
// replaced by a text that loads again as the saved document, or left
// byte for byte as it was; a file that did not load is never replaced.
#include <exception>
#include <string>

#include "JsonConfig.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = fuzzsupport::MachineRoot() + "/drive_c/fuzz/update.json";
  const std::wstring path = L"C:\\fuzz\\update.json";
  const std::string input(reinterpret_cast<const char*>(data), size);
  fuzzsupport::WriteHostFile(file, data, size);

  JsonConfig config;
  const bool loaded = config.Load(path);
  try {
    config.SetPackageVersion(L"updateravlo", L"1234");
    config.SetString(L"channel", L"pcclient");
  } catch (const std::exception&) {
    // A root or package entry of another kind: the library's error, by design.
  }
  const bool saved = config.Save(L"");
  const std::string after = fuzzsupport::ReadHostFile(file);
  if (!loaded && saved) fuzzsupport::Fail("a file that did not load was replaced");
  if (!saved) {
    if (after != input) fuzzsupport::Fail("a failed save changed the file");
    return 0;
  }
  JsonConfig again;
  if (!again.Load(path)) fuzzsupport::Fail("a saved file does not load again");
  if (again.GetRoot() != config.GetRoot()) fuzzsupport::Fail("a saved file loads as another document");
  return 0;
}
