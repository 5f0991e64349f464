#include "small_drive.h"

#include "machine_root.h"

#include <errno.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace testsupport {

namespace {

std::string SizeOption(uint64_t bytes) { return "size=" + std::to_string(bytes) + ",mode=0755"; }

const char kFiller[] = "/filler.bin";

}  // namespace

SmallDrive::SmallDrive(const std::string& root, char letter, uint64_t bytes)
    : path_(root + "/drive_" + static_cast<char>(letter | 0x20)) {
  std::error_code ignored;
  std::filesystem::create_directories(path_, ignored);
  if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, SizeOption(bytes).c_str()) != 0) {
    reason_ = "a small drive cannot be mounted here (mount tmpfs: " + std::string(strerror(errno)) + ")";
    return;
  }
  mounted_ = true;
}

SmallDrive::~SmallDrive() {
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
}

bool SmallDrive::Resize(uint64_t bytes) {
  return mounted_ && ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT, SizeOption(bytes).c_str()) == 0;
}

uint64_t SmallDrive::FreeBytes() const {
  struct statvfs fs;
  if (::statvfs(path_.c_str(), &fs) != 0) return 0;
  return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
}

void SmallDrive::FillLeaving(uint64_t leave) {
  const uint64_t free = FreeBytes();
  if (free <= leave) return;
  std::ofstream out(path_ + kFiller, std::ios::binary | std::ios::app);
  const std::vector<char> block(4096, 'f');
  for (uint64_t left = free - leave; left >= block.size(); left -= block.size()) {
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
}

void SmallDrive::RemoveFiller() {
  std::error_code ignored;
  std::filesystem::remove(path_ + kFiller, ignored);
}

void UnmountAllBelow(const std::string& dir) {
  if (dir.empty()) return;
  std::ifstream mounts("/proc/self/mounts");
  std::vector<std::string> below;
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string device, point;
    fields >> device >> point;
    if (point == dir || point.compare(0, dir.size() + 1, dir + "/") == 0) below.push_back(point);
  }
  // Deepest first.
  for (auto it = below.rbegin(); it != below.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
}

std::string UnshrinkableBytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x & 0xff);
  }
  return bytes;
}

std::map<std::string, std::string> HostTree(const std::string& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const std::string relative = fs::relative(it->path(), folder).string();
    entries[relative] = it->is_directory() ? "<folder>" : ReadHostFile(it->path().string());
  }
  return entries;
}

}  // namespace testsupport
