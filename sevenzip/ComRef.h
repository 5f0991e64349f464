// Owns one reference to a COM-style object and gives it back when it goes.
#pragma once

#include <utility>

namespace SevenZip {
namespace intl {

template <class T>
class ComRef {
 public:
  ComRef() = default;
  // Takes a new reference of its own.
  explicit ComRef(T* object) : object_(object) {
    if (object_) object_->AddRef();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ~ComRef() { Reset(); }

  // Adopts a reference the caller already holds.
  void Attach(T* object) {
    Reset();
    object_ = object;
  }
  // Hands the reference over to the caller.
  T* Detach() { return std::exchange(object_, nullptr); }
  void Reset() {
    if (T* object = std::exchange(object_, nullptr)) object->Release();
  }

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace intl
}  // namespace SevenZip
