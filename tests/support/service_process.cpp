#include "service_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace testsupport {
namespace {

const int StopTimeoutMs = 10000;

void ReplaceFile(const std::string& path, const std::string& content) {
  std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << content;
  }
  std::filesystem::rename(temp, path);
}

// Waits for the child to end, at most `timeoutMs`; true when it was reaped.
bool WaitForExit(pid_t pid, int timeoutMs, int* status) {
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd fd = {pidfd, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&fd, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    ::close(pidfd);
    if (ready == 0) return false;
  }
  return ::waitpid(pid, status, 0) == pid;
}

}  // namespace

std::string PackageBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; i++) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

ServiceProcess::ServiceProcess(const std::string& dir, bool tls) : dir_(dir), tls_(tls) {
  std::filesystem::create_directories(dir_);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  // The service watches the read end of `life`: when this process ends, for
  // whatever reason, the write end closes and the service stops.
  int life[2];
  if (::pipe2(life, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return;
  }
  lifeline_ = life[1];

  std::string program = std::string(RAVLO_BUILD_DIR) + "/bin/service";
  std::string record = RecordPath();
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--dir"),
                             const_cast<char*>(dir_.c_str()), const_cast<char*>("--record"),
                             const_cast<char*>(record.c_str()), const_cast<char*>("--watch-fd"),
                             const_cast<char*>("3")};
  if (tls_) argv.push_back(const_cast<char*>("--tls"));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, life[0], 3);
  pid_t pid = -1;
  int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(life[0]);
  if (failed != 0) {
    ::close(out[0]);
    ADD_FAILURE() << "cannot start " << program;
    return;
  }
  pid_ = pid;

  // The first line is the port; the read ends when it is there or the
  // service has gone.
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) ADD_FAILURE() << "service did not report a port";
}

ServiceProcess::~ServiceProcess() {
  Stop();
  if (lifeline_ >= 0) ::close(lifeline_);
}

int ServiceProcess::Stop() {
  if (pid_ <= 0) return -1;
  int status = -1;
  ::kill(pid_, SIGTERM);
  if (!WaitForExit(pid_, StopTimeoutMs, &status)) {
    ADD_FAILURE() << "service did not stop on SIGTERM";
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  port_ = 0;
  return status;
}

std::string ServiceProcess::BaseUrl() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void ServiceProcess::WriteCatalogue(const std::string& json) const {
  ReplaceFile(dir_ + "/catalogue.json", json);
}

void ServiceProcess::SetSwitches(const std::string& json) const {
  if (json.empty()) {
    std::error_code ignored;
    std::filesystem::remove(dir_ + "/switches.json", ignored);
    return;
  }
  ReplaceFile(dir_ + "/switches.json", json);
}

std::string ServiceProcess::WritePackageFile(const std::string& name, size_t size) const {
  std::string path = dir_ + "/" + name;
  ReplaceFile(path, PackageBytes(size));
  return path;
}

std::vector<Json::Value> ServiceProcess::Requests(const std::string& endpoint) const {
  std::vector<Json::Value> requests;
  std::ifstream in(RecordPath(), std::ios::binary);
  std::string line;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  while (std::getline(in, line)) {
    Json::Value record;
    std::string errors;
    if (!reader->parse(line.data(), line.data() + line.size(), &record, &errors)) {
      ADD_FAILURE() << "bad record line: " << line;
      continue;
    }
    if (endpoint.empty() || record["endpoint"].asString() == endpoint) requests.push_back(record);
  }
  return requests;
}

}  // namespace testsupport
