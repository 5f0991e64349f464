// Shared by the tests of hostile input: the saved inputs of regressions/.
#pragma once

#include <string>

namespace hostile {

// The bytes of tests/fuzz/regressions/<name>.
std::string Regression(const std::string& name);

}  // namespace hostile
