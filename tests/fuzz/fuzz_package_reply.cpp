// The web service's reply to the package query.
#include <string>

#include "PackageQuery.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::MachineRoot();
  MainPackageInfo info;
  ReadPackageInfoReply(std::string(reinterpret_cast<const char*>(data), size), info);
  return 0;
}
