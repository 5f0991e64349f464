// The install record (RavloInstall.dat): loaded, listed, added to and saved.
// Whatever loaded, the record must stay saveable and read back the same.
#include <list>
#include <string>

#include "IniDataFile.h"
#include "fuzz_support.h"

namespace {

const wchar_t Section[] = L"A7C3E915-2B6D-4F80-9D14-6E5B0C8F2A37";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = fuzzsupport::MachineRoot() + "/drive_c/fuzz/RavloInstall.dat";
  fuzzsupport::WriteHostFile(file, data, size);

  IniDataFile record;
  record.SetSection(Section);
  record.LoadIni(L"C:\\fuzz\\RavloInstall.dat");
  record.GetSectionEntries(Section);
  record.SetValue(L"C:\\Users\\Public\\Desktop\\Vantorix.lnk", L"LNK");
  record.SetValue(L"tools/setup.exe;/uninstall", L"EXECUTE");
  if (!record.SaveIni(L"C:\\fuzz\\saved\\RavloInstall.dat")) fuzzsupport::Fail("the record cannot be saved");

  IniDataFile again;
  if (!again.LoadIni(L"C:\\fuzz\\saved\\RavloInstall.dat")) fuzzsupport::Fail("the saved record does not load");
  if (again.GetSectionEntries(Section) != record.GetSectionEntries(Section)) {
    fuzzsupport::Fail("the saved record reads back other entries");
  }
  return 0;
}
