// A private X display for one test: an Xvfb server on a display number it
// picks itself (-displayfd), killed and reaped when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

namespace e2e {

class XvfbDisplay {
 public:
  // Starts Xvfb with one screen of width x height x 24 and waits until it
  // has said which display it serves. Check Started().
  XvfbDisplay(int width, int height);
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  bool Started() const { return !name_.empty(); }
  // ":N", the value for DISPLAY.
  const std::string& Name() const { return name_; }
  pid_t Pid() const { return pid_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::string name_;
  int width_;
  int height_;
};

}  // namespace e2e
