// The web service's reply to the install statistics upload, with its log
// lines written.
#include <string>

#include "InstallResult.h"
#include "Log.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string log = fuzzsupport::MachineRoot() + "/drive_c/fuzz/statistics.log";
  static unsigned runs = 0;
  // The log is emptied now and then, so that a long run does not fill the disk.
  if (runs++ % 4096 == 0) {
    fuzzsupport::WriteHostFile(log, nullptr, 0);
    SetLogFile("C:\\fuzz\\statistics.log");
  }
  LogInstallUploadReply(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
