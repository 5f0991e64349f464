// main of the installer window tests. The windows and the engine read what
// lies beside the running program (install.json, skin\skin.zip,
// License.rtf ...), so each test runs in a process of its own started from
// an installer folder C:\setup\ of a fresh machine root: this program, run
// without RAVLO_INSTUI_STAGED, lists the tests the arguments select, and
// for each makes a root, links itself into <root>/drive_c/setup/ and runs
// that copy for the one test, headless. The root is removed afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "log_lines.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

const char* const StagedVariable = "RAVLO_INSTUI_STAGED";

bool HasArgument(int argc, char** argv, const char* prefix) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0)
      return true;
  }
  return false;
}

// "Suite.Name" of every test that --gtest_list_tests prints for the
// arguments.
std::vector<std::string> ListTests(const std::string& self, int argc, char** argv) {
  std::vector<std::string> args = {self, "--gtest_list_tests"};
  for (int i = 1; i < argc; ++i)
    args.push_back(argv[i]);
  std::string output;
  ::setenv(StagedVariable, "1", 1);
  testsupport::RunProgram(args, &output, 60000);
  ::unsetenv(StagedVariable);
  std::vector<std::string> names;
  std::string suite;
  for (const std::string& line : testsupport::Lines(output)) {
    if (line.empty())
      continue;
    if (line[0] != ' ') {
      suite = line.substr(0, line.find_first_of(" #"));
    } else {
      std::string name = line.substr(line.find_first_not_of(' '));
      names.push_back(suite + name.substr(0, name.find_first_of(" #")));
    }
  }
  return names;
}

int RunStaged(const std::string& self, const std::string& test) {
  std::string pattern = (fs::temp_directory_path() / "ravlo-instui-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return 1;
  std::string root = pattern;
  std::string setup = root + "/drive_c/setup";
  fs::create_directories(setup);
  std::string copy = setup + "/installer_ui_tests";
  std::error_code error;
  fs::create_hard_link(self, copy, error);
  if (error)
    fs::copy_file(self, copy, error);
  ::setenv("WIN32_MACHINE_ROOT", root.c_str(), 1);
  ::setenv("WIN32_UI_HEADLESS", "1", 1);
  ::setenv(StagedVariable, "1", 1);
  std::string output;
  int status = testsupport::RunProgram({copy, "--gtest_filter=" + test}, &output, -1, true);
  std::fwrite(output.data(), 1, output.size(), stdout);
  std::fflush(stdout);
  fs::remove_all(root, error);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (::getenv(StagedVariable) != nullptr || HasArgument(argc, argv, "--gtest_list_tests")) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
  }
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> tests = ListTests(self, argc, argv);
  int failed = 0;
  for (const std::string& test : tests) {
    if (RunStaged(self, test) != 0) {
      std::printf("staged run of %s failed\n", test.c_str());
      ++failed;
    }
  }
  return failed == 0 ? 0 : 1;
}
