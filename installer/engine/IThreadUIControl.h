// The nested message loop that a waiting install step runs on the UI thread
// while its worker works. Implemented by the installer's windows.
#pragma once

class IThreadUIControl {
 public:
  virtual void RunMessageLoop() = 0;
  virtual void QuitMessageLoop() = 0;
};
