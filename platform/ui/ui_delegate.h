// CDelegate and CEventSource: a control's event (its OnNotify) holds a list
// of callbacks, added with += and removed with -=. A callback gets the
// event's parameter (for OnNotify a TNotifyUI*) and returns bool.
#pragma once

#include <memory>
#include <vector>

namespace DuiLib {

class CDelegateBase {
 public:
  virtual ~CDelegateBase() = default;
  virtual CDelegateBase* Copy() const = 0;
  // True when both call the same function on the same object.
  virtual bool Equals(const CDelegateBase& other) const = 0;
  bool operator()(void* param) { return Invoke(param); }

 protected:
  virtual bool Invoke(void* param) = 0;
};

// A plain function bool (void*).
class CDelegateStatic : public CDelegateBase {
 public:
  typedef bool (*Fn)(void*);
  explicit CDelegateStatic(Fn fn) : fn_(fn) {}
  CDelegateBase* Copy() const override { return new CDelegateStatic(*this); }
  bool Equals(const CDelegateBase& other) const override {
    auto* same = dynamic_cast<const CDelegateStatic*>(&other);
    return same != nullptr && same->fn_ == fn_;
  }

 protected:
  bool Invoke(void* param) override { return fn_(param); }

 private:
  Fn fn_;
};

// A member function bool (O::*)(T*) called on an object; T is void or the
// type the event passes (TNotifyUI for OnNotify).
template <class O, class T>
class CDelegate : public CDelegateBase {
 public:
  typedef bool (O::*Fn)(T*);
  CDelegate(O* object, Fn fn) : object_(object), fn_(fn) {}
  CDelegateBase* Copy() const override { return new CDelegate(*this); }
  bool Equals(const CDelegateBase& other) const override {
    auto* same = dynamic_cast<const CDelegate*>(&other);
    return same != nullptr && same->object_ == object_ && same->fn_ == fn_;
  }

 protected:
  bool Invoke(void* param) override { return (object_->*fn_)(static_cast<T*>(param)); }

 private:
  O* object_;
  Fn fn_;
};

template <class O, class T>
CDelegate<O, T> MakeDelegate(O* object, bool (O::*fn)(T*)) {
  return CDelegate<O, T>(object, fn);
}

inline CDelegateStatic MakeDelegate(bool (*fn)(void*)) { return CDelegateStatic(fn); }

class CEventSource {
 public:
  CEventSource() = default;
  CEventSource(const CEventSource&) = delete;
  CEventSource& operator=(const CEventSource&) = delete;

  explicit operator bool() const { return !delegates_.empty(); }
  CEventSource& operator+=(const CDelegateBase& delegate);
  CEventSource& operator+=(bool (*fn)(void*));
  CEventSource& operator-=(const CDelegateBase& delegate);
  CEventSource& operator-=(bool (*fn)(void*));
  // Calls every callback in the order they were added; false when one of
  // them returned false (the rest are still called).
  bool operator()(void* param);
  int GetCount() const { return static_cast<int>(delegates_.size()); }

 private:
  std::vector<std::unique_ptr<CDelegateBase>> delegates_;
};

}  // namespace DuiLib
