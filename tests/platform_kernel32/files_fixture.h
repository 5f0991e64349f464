// A machine root with a work folder C:\work (host: <root>/drive_c/work).
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "machine_root.h"

class FilesTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    Host("");  // creates the folder
    ::mkdir((DriveC() + "/work").c_str(), 0755);
  }
  // Host path of C:\work\<relative> (relative with "/").
  std::string Host(const std::string& relative) const { return DriveC() + "/work/" + relative; }
  void Put(const std::string& relative, const std::string& content) const {
    testsupport::WriteHostFile(Host(relative), content);
  }
  static mode_t Mode(const std::string& host) {
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }
  static bool Exists(const std::string& host) {
    struct stat st;
    return ::lstat(host.c_str(), &st) == 0;
  }
  // The names under a host folder.
  static std::set<std::string> Listing(const std::string& host) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(host)) names.insert(entry.path().filename().string());
    return names;
  }
};
