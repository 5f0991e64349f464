// Runs the test peer program as a real second process with pipes on its
// stdin and stdout; killed and reaped when the object goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace messagetest {

class PeerProcess {
 public:
  explicit PeerProcess(const std::vector<std::string>& args);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // The next line of its output (without the newline); empty at its end.
  std::string ReadLine();
  // Ends its input.
  void CloseInput();
  // Waits for it to end; its exit code, or 128 + signal.
  int Wait();
  // Ends it with SIGKILL and reaps it.
  void Kill();

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

}  // namespace messagetest
