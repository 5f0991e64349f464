#include "machine_root.h"

#include "small_drive.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

void MachineRootTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ravlo-machine-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  ::setenv("WIN32_MACHINE_ROOT", root_.c_str(), 1);
  // Windows stay headless, also when a test binary is run by hand in a
  // desktop session (ctest sets this too; drawing tests take it away).
  ::setenv("WIN32_UI_HEADLESS", "1", 0);
}

void MachineRootTest::TearDown() {
  if (root_.empty()) return;
  UnmountAllBelow(root_);
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::string MachineRootTest::DriveC() const {
  std::string path = root_ + "/drive_c";
  std::filesystem::create_directories(path);
  return path;
}

void MachineRootTest::WriteMachineJson(const std::string& json) const {
  WriteHostFile(root_ + "/machine.json", json);
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteHostFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace testsupport
