// Progress of an extraction, implemented by the callers' unzip workers.
#pragma once

#include <cstdint>

class ISevenZipExtractProgressCallBack {
 public:
  // start = true: value is the total the library will unpack (announced once
  // before the data). start = false: value is the amount done so far.
  // May be called on a thread of the library, at the same time as the data
  // is written: implementations guard their state with their own lock.
  virtual void OnExtractProgress(bool start, uint64_t value) = 0;

 protected:
  ~ISevenZipExtractProgressCallBack() = default;
};
