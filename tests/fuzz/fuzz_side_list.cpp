// A list of names beside targets (install.leftovers, update.leftovers,
// update_update.leftovers) through the start's clean-up and the installer's
// package listing. Whatever the list says, only names beside their targets
// in the install folder go; a target, a file of another name, a folder and
// anything outside stay; afterwards the list is gone or loads as a list.
#include <json/json.h>

#include <string>

#include "FileHelpers.h"
#include "SideNames.h"
#include "fuzz_support.h"

namespace {

void Put(const std::string& relative, const std::string& bytes) {
  const std::string path = fuzzsupport::MachineRoot() + "/drive_c/" + relative;
  fuzzsupport::WriteHostFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool Holds(const std::string& relative, const std::string& bytes) {
  return fuzzsupport::ReadHostFile(fuzzsupport::MachineRoot() + "/drive_c/" + relative) == bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string work = "Program Files (x86)/Common Files/ravlo/";
  const std::wstring list = L"C:\\Program Files (x86)\\Common Files\\ravlo\\install.leftovers";
  // The install folder: targets, a file of its own, a folder named like a
  // side name; and files beside a folder of another program.
  Put("app/a.txt", "target");
  Put("app/keep.txt", "the product's");
  Put("app/c.new/inside.txt", "a folder of the user's");
  Put("app/a.txt.new", "a copy");
  Put("other/x.txt.new", "not in the install folder");
  Put(work + "main_1.7z", "the package installing now");
  fuzzsupport::WriteHostFile(fuzzsupport::MachineRoot() + "/drive_c/" + work + "install.leftovers", data, size);

  RemoveListedSideNames(list, {{L"C:\\app\\"}, "the install folder", "a replacement"});
  ListPackage(list, L"C:\\Program Files (x86)\\Common Files\\ravlo\\main_1.7z");

  if (!Holds("app/a.txt", "target") && !Holds("app/a.txt", "a copy")) fuzzsupport::Fail("a target is gone");
  if (!Holds("app/keep.txt", "the product's")) fuzzsupport::Fail("a file of another name is gone");
  if (!Holds("app/c.new/inside.txt", "a folder of the user's")) fuzzsupport::Fail("a folder is gone");
  if (!Holds("other/x.txt.new", "not in the install folder")) fuzzsupport::Fail("a file outside is gone");
  if (!Holds(work + "main_1.7z", "the package installing now")) fuzzsupport::Fail("the package installing is gone");
  const std::string left = fuzzsupport::ReadHostFile(fuzzsupport::MachineRoot() + "/drive_c/" + work + "install.leftovers");
  Json::Value parsed;
  if (!left.empty() && (!Json::Reader().parse(left, parsed) || !parsed.isArray())) {
    fuzzsupport::Fail("the list left does not load as a list");
  }
  RemovePathItem(L"C:\\app");
  RemovePathItem(L"C:\\other");
  return 0;
}
