#include "MxUpdateProgress.h"

#include "ProcessWide.h"

#include <boost/thread/locks.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Deleted at process exit.
ProcessWide<MxUpdateProgress> g_updateProgress;

}  // namespace

MxUpdateProgress::MxUpdateProgress() : base(0), share(0), total(0), done(0) {}

int MxUpdateProgress::GetPercent() {
  boost::shared_lock<boost::shared_mutex> guard(lock);
  double a = done * 100.0;
  a = a * share;
  a = a / total;
  double b = base * 100.0;
  double x = a + b;
  if (!std::isfinite(x)) return 0;
  // Only 0..100 converts: a count beyond the total, or a band beyond the
  // bar, would otherwise reach values no integer holds.
  x = std::min(std::max(x, 0.0), 100.0);
  return (int)(int64_t)x;
}

void MxUpdateProgress::SetPhase(double phaseBase, double phaseShare, uint64_t phaseTotal,
                                const std::wstring& phaseStatus) {
  boost::unique_lock<boost::shared_mutex> guard(lock);
  base = phaseBase;
  share = phaseShare;
  total = (double)phaseTotal;
  done = 0;
  status = phaseStatus;
}

void MxUpdateProgress::SetPhaseDone(uint64_t phaseDone) {
  boost::unique_lock<boost::shared_mutex> guard(lock);
  done = (double)phaseDone;
}

MxUpdateProgress* GetUpdateProgress() { return g_updateProgress.Get(); }
