#include "hostile_input.h"

#include <gtest/gtest.h>

#include "machine_root.h"

namespace hostile {

std::string Regression(const std::string& name) {
  std::string bytes = testsupport::ReadHostFile(std::string(RAVLO_SOURCE_DIR) + "/tests/fuzz/regressions/" + name);
  EXPECT_FALSE(bytes.empty()) << "no saved input " << name;
  return bytes;
}

}  // namespace hostile
