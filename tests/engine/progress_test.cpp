// The shared progress state: the percentage model of the two phases and the
// guarantee that a reader never sees two phases mixed.
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "MxInstallProgress.h"
#include "MxInstallThreadWorker.h"

namespace {

TEST(InstallProgressTest, StartsInitialising) {
  MxInstallProgress progress;
  EXPECT_EQ(progress.GetPercent(), 0);
  EXPECT_EQ(progress.GetStatusText(), L"正在初始化，请稍等……");
  EXPECT_FALSE(progress.IsDownloadFinished());
  EXPECT_EQ(progress.GetTotalMB(), 0.0);
  EXPECT_EQ(progress.GetDoneMB(), 0.0);
}

struct PercentCase {
  const char* name;
  double base, span, total, done;
  int percent;
};

TEST(InstallProgressTest, PercentOfEachPhase) {
  const PercentCase cases[] = {
      {"download half way", 0, 0.5, 1048576, 524288, 25},
      {"download done", 0, 0.5, 1048576, 1048576, 50},
      {"extraction begun", 0.5, 0.45, 5000, 0, 50},
      {"extraction done", 0.5, 0.45, 5000, 5000, 95},
      {"download truncated", 0, 0.5, 3, 1, 16},
      {"extraction truncated", 0.5, 0.45, 1000, 999, 94},
      {"download without total", 0, 0.5, 0, 0, 0},
      {"extraction without total", 0.5, 0.45, 0, 0, 0},
      {"extraction without total but done", 0.5, 0.45, 0, 10, 0},
  };
  for (const PercentCase& c : cases) {
    SCOPED_TRACE(c.name);
    MxInstallProgress progress;
    progress.StartPhase(L"phase", c.base, c.span, c.total);
    progress.SetDone(c.done);
    EXPECT_EQ(progress.GetPercent(), c.percent);
  }
}

TEST(InstallProgressTest, ByteCountersAndFlags) {
  MxInstallProgress progress;
  progress.StartPhase(L"正在下载安装包，请稍等……", 0, 0.5, 1048576);
  progress.SetTotalBytes(1048576);
  progress.SetDone(524288);
  // The phase itself leaves the done bytes alone.
  EXPECT_EQ(progress.GetDoneMB(), 0.0);
  EXPECT_EQ(progress.GetTotalMB(), 1.0);
  progress.SetDoneBytes(524288);
  EXPECT_EQ(progress.GetDoneMB(), 0.5);
  EXPECT_EQ(progress.GetPercent(), 25);
  EXPECT_FALSE(progress.IsDownloadFinished());
  progress.SetDownloadFinished();
  EXPECT_TRUE(progress.IsDownloadFinished());

  // Finished reads 100 whatever the counters say, and stays so.
  progress.SetFinished();
  EXPECT_EQ(progress.GetPercent(), 100);
  progress.StartPhase(L"正在解压，请稍等……", 0.5, 0.45, 10);
  EXPECT_EQ(progress.GetPercent(), 100);
  EXPECT_EQ(progress.GetStatusText(), L"正在解压，请稍等……");
}

TEST(InstallProgressTest, ReadersNeverSeeTwoPhasesMixed) {
  // Phase A ends at 50 (total 100), phase B at 95 (total 1000); each starts
  // at done 0. Any mix of one phase's base, span or total with the other's
  // gives a percentage outside {0, 50, 95}.
  MxInstallProgress progress;
  std::atomic<bool> stop(false);
  std::atomic<long> reads(0);
  std::vector<std::thread> readers;
  std::set<int> allowed = {0, 50, 95};
  std::atomic<int> bad(-1);
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        int percent = progress.GetPercent();
        if (allowed.count(percent) == 0)
          bad.store(percent);
        std::wstring text = progress.GetStatusText();
        if (text != L"A" && text != L"B" && text != L"正在初始化，请稍等……")
          bad.store(-2);
        reads.fetch_add(1);
      }
    });
  }
  for (int round = 0; round < 20000; ++round) {
    progress.StartPhase(L"A", 0, 0.5, 100);
    progress.SetDone(100);
    progress.StartPhase(L"B", 0.5, 0.45, 1000);
    progress.SetDone(1000);
  }
  stop.store(true);
  for (std::thread& reader : readers)
    reader.join();
  EXPECT_EQ(bad.load(), -1);
  EXPECT_GT(reads.load(), 0);
}

}  // namespace

namespace {

// The workers' progress callbacks on the process-wide state (each test runs
// in a process of its own, so the download's first call is this test's).
TEST(InstallProgressCallbackTest, DownloadThenExtractionMoveTheBar) {
  MxInstallProgress* progress = GetInstallProgress();
  // A transfer without a length, or with nothing done yet, changes nothing.
  OnDownloadProgress(0, 0);
  OnDownloadProgress(0, 4096);
  OnDownloadProgress(1048576, 0);
  EXPECT_EQ(progress->GetPercent(), 0);
  EXPECT_EQ(progress->GetStatusText(), L"正在初始化，请稍等……");
  EXPECT_EQ(progress->GetTotalMB(), 0.0);

  // The first call with both figures starts the phase and keeps its total,
  // not its done bytes; the next ones move the bar.
  OnDownloadProgress(1048576, 262144);
  EXPECT_EQ(progress->GetPercent(), 0);
  EXPECT_EQ(progress->GetStatusText(), L"正在下载安装包，请稍等……");
  EXPECT_EQ(progress->GetTotalMB(), 1.0);
  EXPECT_EQ(progress->GetDoneMB(), 0.0);
  OnDownloadProgress(1048576, 524288);
  EXPECT_EQ(progress->GetPercent(), 25);
  EXPECT_EQ(progress->GetDoneMB(), 0.5);
  OnDownloadProgress(1048576, 1048576);
  EXPECT_EQ(progress->GetPercent(), 50);

  MxPackageUnzipWorker worker("C:\\work\\pkg.7z", "C:\\app\\");
  worker.OnExtractProgress(true, 2000);
  EXPECT_EQ(progress->GetPercent(), 50);
  EXPECT_EQ(progress->GetStatusText(), L"正在解压，请稍等……");
  worker.OnExtractProgress(false, 1000);
  EXPECT_EQ(progress->GetPercent(), 72);
  worker.OnExtractProgress(false, 2000);
  EXPECT_EQ(progress->GetPercent(), 95);
  EXPECT_EQ(progress->GetDoneMB(), 1.0) << "the extraction leaves the download's bytes";
}

}  // namespace
