// A small volume as a drive of the test's machine: a tmpfs mounted at
// <root>/drive_<letter>, so that the drive fills up as a real one does
// (the layer's GetDiskFreeSpaceExW and every write see its limit). Mounting
// needs root; where it is refused the drive says why and the test skips:
//
//   testsupport::SmallDrive d(Root(), 'd', 2 << 20);
//   if (!d.Mounted()) GTEST_SKIP() << d.Reason();
//
// The volume is unmounted when the drive goes, and MachineRootTest's
// TearDown unmounts whatever is still mounted below the root.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace testsupport {

class SmallDrive {
 public:
  SmallDrive(const std::string& root, char letter, uint64_t bytes);
  ~SmallDrive();
  SmallDrive(const SmallDrive&) = delete;
  SmallDrive& operator=(const SmallDrive&) = delete;

  bool Mounted() const { return mounted_; }
  // Why the volume could not be mounted.
  const std::string& Reason() const { return reason_; }
  // Host path of the drive's root.
  const std::string& Path() const { return path_; }
  // Gives the volume a new size (its files stay); false when refused, for
  // instance when the files already take more.
  bool Resize(uint64_t bytes);
  // Free bytes on the volume now.
  uint64_t FreeBytes() const;
  // Fills the volume with a file (<root of drive>/filler.bin) until only
  // about `leave` bytes are free; RemoveFiller gives them back.
  void FillLeaving(uint64_t leave);
  void RemoveFiller();

 private:
  std::string path_;
  std::string reason_;
  bool mounted_ = false;
};

// Unmounts every volume mounted at or below `dir` (a test's machine root).
void UnmountAllBelow(const std::string& dir);

// For the tests that fill a drive: `size` bytes that 7-Zip cannot shrink
// and in which a misplaced block would show, different for each seed.
std::string UnshrinkableBytes(size_t size, unsigned seed);
// Every entry below a host folder by relative path: a file with its bytes,
// a folder as "<folder>".
std::map<std::string, std::string> HostTree(const std::string& folder);

}  // namespace testsupport
