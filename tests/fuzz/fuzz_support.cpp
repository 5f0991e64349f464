#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fuzzsupport {

namespace fs = std::filesystem;

namespace {

// The temporary root this process made, removed when it exits normally.
std::string& OwnRoot() {
  static std::string root;
  return root;
}

void RemoveOwnRoot() {
  std::error_code ignored;
  if (!OwnRoot().empty()) fs::remove_all(OwnRoot(), ignored);
}

std::string MakeRoot() {
  ::setenv("WIN32_UI_HEADLESS", "1", 1);
  std::string pattern = (fs::temp_directory_path() / "ravlo-fuzz-XXXXXX").string();
  if (::mkdtemp(&pattern[0]) == nullptr) Fail("cannot make a machine root");
  OwnRoot() = pattern;
  std::atexit(RemoveOwnRoot);
  ::setenv("WIN32_MACHINE_ROOT", pattern.c_str(), 1);
  return pattern;
}

}  // namespace

const std::string& MachineRoot() {
  static const std::string root = MakeRoot();
  return root;
}

const std::string& RealMachineRoot() {
  static const std::string root = [] {
    std::error_code error;
    const fs::path real = fs::canonical(MachineRoot(), error);
    return error ? MachineRoot() : real.string();
  }();
  return root;
}

std::wstring WindowsPathOf(const std::string& host) {
  std::wstring path = L"Z:";
  for (char c : host) path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  return path;
}

void WriteHostFile(const std::string& path, const uint8_t* data, size_t size) {
  std::error_code ignored;
  fs::create_directories(fs::path(path).parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.flush();
  if (!out) Fail(("cannot write " + path).c_str());
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz target: %s\n", what);
  std::abort();
}

}  // namespace fuzzsupport
