// What the fuzz targets share: a machine of their own, and host files
// inside it.
//
// Every target defines LLVMFuzzerTestOneInput. Built with clang it links
// libFuzzer (scripts/fuzz.sh); built by any compiler it links replay_main.cpp,
// which feeds it the saved inputs of corpus/ and regressions/ in the normal
// test run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzzsupport {

// Makes sure the process runs in a machine of its own: a fresh temporary
// root, named by WIN32_MACHINE_ROOT and removed again at exit; windows stay
// headless. Returns the root's host path.
const std::string& MachineRoot();

// Writes `size` bytes to the host file at `path` (below the machine root),
// creating its directory.
void WriteHostFile(const std::string& path, const uint8_t* data, size_t size);

// The machine root with every link resolved (as /proc and realpath name it).
const std::string& RealMachineRoot();

// The Windows path of a host path (drive Z: is the host's /).
std::wstring WindowsPathOf(const std::string& host);

// The host file's content; empty when it is missing.
std::string ReadHostFile(const std::string& path);

// Ends the process with a message on the error output: an input broke a
// property the parser must keep (libFuzzer records the input).
[[noreturn]] void Fail(const char* what);

}  // namespace fuzzsupport
