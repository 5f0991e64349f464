// The shared progress state of an install. Worker threads write it, the
// progress window's timer reads it; one reader-writer lock guards it.
//
// The bar is modelled as phases: each phase covers `span` of the bar from
// `base` on, and moves with done / total inside it. The download covers
// 0..50, the extraction 50..95; `finished` makes it read 100.
#pragma once

#include <atomic>
#include <string>

#include <boost/thread/shared_mutex.hpp>

#include "IInstallProgress.h"

class MxInstallProgress final : public IInstallProgress {
 public:
  MxInstallProgress();

  int GetPercent() override;
  std::wstring GetStatusText() override;
  bool IsDownloadFinished() override;
  double GetTotalMB() override;
  double GetDoneMB() override;

  void SetDone(double value);
  void SetTotalBytes(double value);
  void SetDoneBytes(double value);
  void SetDownloadFinished();

  // Starts a phase: base, span, total, done = 0 and the status text are all
  // written in one exclusive section, so no reader sees two phases mixed.
  void StartPhase(const std::wstring& status, double base, double span, double total);

  // Set by the install sequence once every step has succeeded (UI thread).
  void SetFinished();

 private:
  boost::shared_mutex lock;
  double base;
  double span;
  double total;
  double done;
  std::wstring status;
  bool downloadFinished;
  std::atomic<bool> finished;
  double totalBytes;
  double doneBytes;
};

// The process-wide progress state, made on first use.
MxInstallProgress* GetInstallProgress();

// Phase texts and figures of the two phases.
extern const wchar_t* const ProgressTextInitial;
extern const wchar_t* const ProgressTextDownload;
extern const wchar_t* const ProgressTextUnzip;
