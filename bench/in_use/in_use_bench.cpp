// in_use_bench <files>: under $WIN32_MACHINE_ROOT, times
//   - <files> MoveFileExW of a file over an existing one, and <files>
//     DeleteFileW (the files are made beforehand, not timed), for text
//     files and for ELF files (a tenth as many) that nobody holds;
//   - the files-in-use query alone: for a text file, an ELF file nobody
//     holds, and an ELF file that something holds open (which has to ask
//     every process of the machine).
// Prints microseconds per call, the moves' and deletes' ratio to the host's
// rename(2) and unlink(2) of the same files, and the number of processes of
// the machine.
#include <windows.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "file_in_use.h"
#include "machine_processes.h"
#include "path_map.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A file of 4 KiB: text, or starting as an ELF file does.
void Make(const std::string& host, bool elf) {
  std::string bytes(4096, 'x');
  if (elf) bytes.replace(0, 4, "\x7f" "ELF");
  std::ofstream(host, std::ios::binary) << bytes;
}

// Times `count` calls of `call(i)`; exits when one fails.
template <typename Call>
double Timed(int count, const char* name, Call call) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    if (!call(i)) {
      std::fprintf(stderr, "%s failed: %lu (errno %d)\n", name, static_cast<unsigned long>(GetLastError()), errno);
      std::exit(1);
    }
  }
  return Seconds(start);
}

// The layer's MoveFileExW and DeleteFileW against the host's rename(2) and
// unlink(2) of the same files: the layer maps the path and asks whether the
// file is in use first.
void MovesAndDeletes(const char* what, int count, bool elf) {
  const std::string dir = win32::HostPath(L"C:\\bench");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto make = [&](const char* prefix) {
    for (int i = 0; i < count; ++i) Make(dir + "/" + prefix + std::to_string(i), elf);
    Make(dir + "/target", elf);
  };
  make("s");
  const double moves = Timed(count, "MoveFileExW", [](int i) {
    const std::wstring source = L"C:\\bench\\s" + std::to_wstring(i);
    return MoveFileExW(source.c_str(), L"C:\\bench\\target", MOVEFILE_REPLACE_EXISTING) != FALSE;
  });
  make("r");
  const double renames = Timed(count, "rename", [&](int i) {
    return ::rename((dir + "/r" + std::to_string(i)).c_str(), (dir + "/target").c_str()) == 0;
  });
  make("d");
  const double deletes = Timed(count, "DeleteFileW", [](int i) {
    const std::wstring name = L"C:\\bench\\d" + std::to_wstring(i);
    return DeleteFileW(name.c_str()) != FALSE;
  });
  make("u");
  const double unlinks = Timed(count, "unlink", [&](int i) { return ::unlink((dir + "/u" + std::to_string(i)).c_str()) == 0; });
  std::printf("%-10s %7d MoveFileExW over a file: %6.2f us each, %.2fx rename(2); DeleteFileW: %6.2f us each, %.2fx unlink(2)\n",
              what, count, moves * 1e6 / count, moves / renames, deletes * 1e6 / count, deletes / unlinks);
  std::filesystem::remove_all(dir);
}

void Query(const char* what, int count, bool elf, bool held) {
  const std::string host = win32::HostPath(L"C:\\query");
  Make(host, elf);
  const int fd = held ? ::open(host.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  const auto start = std::chrono::steady_clock::now();
  int inUse = 0;
  for (int i = 0; i < count; ++i) inUse += win32::FileInUse(host) ? 1 : 0;
  std::printf("%-10s %7d FileInUse: %8.2f us each (in use: %d)\n", what, count, Seconds(start) * 1e6 / count, inUse);
  if (fd >= 0) ::close(fd);
  std::filesystem::remove(host);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: in_use_bench <files>\n");
    return 2;
  }
  const int files = std::atoi(argv[1]);
  std::printf("processes of the machine: %zu\n", win32::MachineProcesses().size());
  MovesAndDeletes("text", files, false);
  MovesAndDeletes("ELF", files / 10, true);
  Query("text", files, false, false);
  Query("ELF", files / 10, true, false);
  Query("ELF held", 1000, true, true);
  return 0;
}
