// A fresh emulated machine per test: a temporary root directory named by
// WIN32_MACHINE_ROOT, removed again when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

class MachineRootTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Host directory of the machine root.
  const std::string& Root() const { return root_; }
  // Host path of C:\ (created).
  std::string DriveC() const;
  // Writes <root>/machine.json.
  void WriteMachineJson(const std::string& json) const;

 private:
  std::string root_;
};

// Helpers for files on the host side of a test.
std::string ReadHostFile(const std::string& path);
void WriteHostFile(const std::string& path, const std::string& content);

}  // namespace testsupport
