// The updater's progress state: the download and unzip workers publish the
// current phase and how far it has come, the main window's timer reads the
// percentage. A phase covers the band [base, base + share] of the bar.
#pragma once

#include <boost/thread/shared_mutex.hpp>

#include <cstdint>
#include <string>

class MxUpdateProgress final {
 public:
  MxUpdateProgress();
  MxUpdateProgress(const MxUpdateProgress&) = delete;
  MxUpdateProgress& operator=(const MxUpdateProgress&) = delete;

  // done x 100 x share / total + base x 100, held to 0..100 and truncated;
  // 0 while total is 0.
  virtual int GetPercent();

  // Starts a phase: its band, its amount of work (done back to 0) and its
  // status text, all in one step.
  void SetPhase(double base, double share, uint64_t total, const std::wstring& status);
  // How much of the phase's work is done.
  void SetPhaseDone(uint64_t done);

 private:
  boost::shared_mutex lock;
  double base;
  double share;
  double total;
  double done;
  std::wstring status;  // kept with the phase; nothing shows it
};

// The process-wide progress state, made on first use (on the UI thread,
// before the first worker starts) and deleted at process exit.
MxUpdateProgress* GetUpdateProgress();
