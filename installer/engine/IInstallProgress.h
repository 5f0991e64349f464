// What the progress window reads of a running install.
#pragma once

#include <string>

class IInstallProgress {
 public:
  virtual int GetPercent() = 0;
  virtual std::wstring GetStatusText() = 0;
  virtual bool IsDownloadFinished() = 0;
  virtual double GetTotalMB() = 0;
  virtual double GetDoneMB() = 0;
};
