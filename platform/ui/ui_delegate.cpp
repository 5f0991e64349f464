/*
 * Holds an event's callbacks as owned copies: += stores a Copy of the given delegate, so a
 * temporary from MakeDelegate can be passed in, and -= removes a stored one that Equals it.
 */
#include "ui_delegate.h"

#include <algorithm>

namespace DuiLib {

CEventSource& CEventSource::operator+=(const CDelegateBase& delegate) {
  delegates_.emplace_back(delegate.Copy());
  return *this;
}

CEventSource& CEventSource::operator+=(bool (*fn)(void*)) { return *this += CDelegateStatic(fn); }

CEventSource& CEventSource::operator-=(const CDelegateBase& delegate) {
  auto it = std::find_if(delegates_.begin(), delegates_.end(),
                         [&](const std::unique_ptr<CDelegateBase>& d) { return d->Equals(delegate); });
  // Only the first match is removed, so a callback added twice needs two removals.
  if (it != delegates_.end()) delegates_.erase(it);
  return *this;
}

CEventSource& CEventSource::operator-=(bool (*fn)(void*)) { return *this -= CDelegateStatic(fn); }

bool CEventSource::operator()(void* param) {
  // A callback may add or remove callbacks: call over a snapshot of copies.
  std::vector<std::unique_ptr<CDelegateBase>> snapshot;
  snapshot.reserve(delegates_.size());
  for (const auto& d : delegates_) snapshot.emplace_back(d->Copy());
  bool all = true;
  for (auto& d : snapshot) {
    // Every callback runs even after one returns false.
    if (!(*d)(param)) all = false;
  }
  return all;
}

}  // namespace DuiLib
