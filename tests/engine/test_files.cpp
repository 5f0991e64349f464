#include "test_files.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "machine_root.h"

namespace enginetest {

namespace fs = std::filesystem;

std::string StandinPath(const std::string& name) { return std::string(RAVLO_DIST_DIR) + "/" + name; }

void CopyHostFile(const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(to).parent_path());
  std::error_code error;
  // A real copy, never a hard link: a linked program shares its inode with
  // the build's own, so a run of either would make the other "in use".
  fs::remove(to, error);
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

bool HostFileExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

namespace {

// Watches the folder of `file` (made when missing) for `events` until `done`
// holds: asked first with a null name, then with the name of each event in
// the folder. Watching starts before the first question, so a change between
// the two still wakes the wait. False on timeout.
bool WatchFolder(const fs::path& file, uint32_t events, int timeoutMs,
                 const std::function<bool(const char* name)>& done) {
  int fd = ::inotify_init1(IN_CLOEXEC);
  if (fd < 0)
    return false;
  fs::create_directories(file.parent_path());
  ::inotify_add_watch(fd, file.parent_path().c_str(), events);
  bool found = done(nullptr);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  alignas(struct inotify_event) char buffer[4096];
  while (!found) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    if (left <= 0)
      break;
    struct pollfd pfd = {fd, POLLIN, 0};
    if (::poll(&pfd, 1, left) <= 0)
      continue;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n && !found;) {
      const struct inotify_event* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      if (event->len > 0 && done(event->name))
        found = true;
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
  }
  ::close(fd);
  return found;
}

}  // namespace

bool WaitForFile(const std::string& path, int timeoutMs) {
  fs::path file(path);
  return WatchFolder(file, IN_CLOSE_WRITE | IN_MOVED_TO, timeoutMs, [&](const char* name) {
    if (name != nullptr)
      return file.filename() == name;
    // A writer that already finished: the file holds its complete line.
    if (!HostFileExists(path))
      return false;
    const std::string text = testsupport::ReadHostFile(path);
    return !text.empty() && text.back() == '\n';
  });
}

bool WaitForFileText(const std::string& path, const std::string& text, int timeoutMs) {
  return WatchFolder(path, IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO, timeoutMs, [&](const char*) {
    return HostFileExists(path) && testsupport::ReadHostFile(path).find(text) != std::string::npos;
  });
}

Json::Value StartRecord(const std::string& hostPath) {
  EXPECT_TRUE(WaitForFile(hostPath, 20000)) << hostPath;
  Json::Value record;
  Json::Reader reader;
  EXPECT_TRUE(reader.parse(testsupport::ReadHostFile(hostPath), record)) << hostPath;
  return record;
}

}  // namespace enginetest
