// The RTF reader of the rich edit control (the licence text).
#include <string>

#include "fuzz_support.h"
#include "rtf_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::MachineRoot();
  DuiLib::RtfToText(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
