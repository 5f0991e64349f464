// A process-wide object of the updater: made on first use (on the UI
// thread, without a lock) and deleted at process exit by the holder's
// destructor; nothing is deleted when it was never made.
#pragma once

template <class T>
class ProcessWide {
 public:
  constexpr ProcessWide() = default;
  ~ProcessWide() {
    delete object_;
    object_ = nullptr;
  }
  ProcessWide(const ProcessWide&) = delete;
  ProcessWide& operator=(const ProcessWide&) = delete;

  T* Get() {
    if (object_ == nullptr) object_ = new T;
    return object_;
  }

 private:
  T* object_ = nullptr;
};
