#include "MxInstallProgress.h"

#include <cmath>
#include <cstdint>

#include <boost/thread/locks.hpp>

const wchar_t* const ProgressTextInitial = L"正在初始化，请稍等……";
const wchar_t* const ProgressTextDownload = L"正在下载安装包，请稍等……";
const wchar_t* const ProgressTextUnzip = L"正在解压，请稍等……";

namespace {

typedef boost::shared_lock<boost::shared_mutex> ReadLock;
typedef boost::unique_lock<boost::shared_mutex> WriteLock;

const double BytesToMB = 9.5367431640625e-07;  // 2^-20

// Truncates toward zero into 64 bits and keeps the low 32 bits. A value that
// is not finite or lies outside the 64-bit range gives 0, as the processor's
// own conversion does for its "indefinite" result.
int TruncateToInt(double x) {
  if (!std::isfinite(x) || x >= 9223372036854775808.0 || x < -9223372036854775808.0)
    return 0;
  int64_t wide = static_cast<int64_t>(x);
  return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
}

}  // namespace

MxInstallProgress::MxInstallProgress()
    : base(0),
      span(0),
      total(0),
      done(0),
      status(ProgressTextInitial),
      downloadFinished(false),
      finished(false),
      totalBytes(0),
      doneBytes(0) {}

int MxInstallProgress::GetPercent() {
  if (finished.load())
    return 100;
  ReadLock guard(lock);
  double a = done * 100.0;
  a = a * span;
  a = a / total;
  double b = base * 100.0;
  return TruncateToInt(a + b);
}

std::wstring MxInstallProgress::GetStatusText() {
  ReadLock guard(lock);
  return status;
}

bool MxInstallProgress::IsDownloadFinished() {
  ReadLock guard(lock);
  return downloadFinished;
}

double MxInstallProgress::GetTotalMB() {
  ReadLock guard(lock);
  return totalBytes * BytesToMB;
}

double MxInstallProgress::GetDoneMB() {
  ReadLock guard(lock);
  return doneBytes * BytesToMB;
}

void MxInstallProgress::SetDone(double value) {
  WriteLock guard(lock);
  done = value;
}

void MxInstallProgress::SetTotalBytes(double value) {
  WriteLock guard(lock);
  totalBytes = value;
}

void MxInstallProgress::SetDoneBytes(double value) {
  WriteLock guard(lock);
  doneBytes = value;
}

void MxInstallProgress::SetDownloadFinished() {
  WriteLock guard(lock);
  downloadFinished = true;
}

void MxInstallProgress::StartPhase(const std::wstring& text, double phaseBase, double phaseSpan,
                                   double phaseTotal) {
  WriteLock guard(lock);
  status = text;
  base = phaseBase;
  span = phaseSpan;
  total = phaseTotal;
  done = 0;
}

void MxInstallProgress::SetFinished() { finished.store(true); }
