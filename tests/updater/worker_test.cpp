// The updater's workers against the demo service and real 7z archives:
// downloads with their progress band, unpacking, the completion record and
// the UI thread's wait, and a stop asked of a running worker.
#include "MxUpdateThreadWorker.h"

#include <filesystem>
#include <thread>

#include "HttpClient.h"
#include "Log.h"
#include "MxUpdateProgress.h"
#include "UpdateDownload.h"
#include "archive_maker.h"
#include "case_name.h"
#include "log_lines.h"
#include "net_fixture.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

const size_t PackageSize = 300000;

class UpdateWorkerTest : public nettest::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    SetLogFile("C:\\worker.log");
    SetHttpTransferLimits(5000, 5);
    Service().WritePackageFile("pkg.7z", PackageSize);
  }
  std::vector<std::string> Log() const {
    return testsupport::LogMessages(testsupport::ReadHostFile(DriveC() + "/worker.log"));
  }
  int32_t Run(MxUpdateThreadWorker& worker, bool* stopped = nullptr) {
    bool ignored = false;
    return RunUpdateWorker(worker, stopped != nullptr ? stopped : &ignored);
  }
  static DownloadTask Task(const std::string& source, const std::string& target, double base = 0,
                           double share = 0.5) {
    DownloadTask task;
    task.source = source;
    task.target = target;
    task.showProgress = true;
    task.base = base;
    task.share = share;
    return task;
  }
  int32_t Download(const DownloadTask& task) {
    SetDownloadPhase(task.base, task.share);
    MxUpdateDownloadWorker worker(task);
    return Run(worker);
  }
};

TEST_F(UpdateWorkerTest, DownloadMakesItsDirectoryAndEachDownloadFillsItsOwnBand) {
  EXPECT_EQ(Download(Task(Url("/files/pkg.7z"), "C:\\new\\dir\\a.7z", 0.0, 0.5)), 0);
  EXPECT_TRUE(testsupport::ReadHostFile(DriveC() + "/new/dir/a.7z") == testsupport::PackageBytes(PackageSize));
  EXPECT_EQ(GetUpdateProgress()->GetPercent(), 50);

  EXPECT_EQ(Download(Task(Url("/files/pkg.7z"), "C:\\new\\dir\\b.7z", 0.9, 0.05)), 0);
  EXPECT_EQ(GetUpdateProgress()->GetPercent(), 95);
  EXPECT_EQ(Log(), (std::vector<std::string>{"out of thread", "out of thread"}));
}

TEST_F(UpdateWorkerTest, DownloadWithoutProgressLeavesTheProgressStateAlone) {
  GetUpdateProgress()->SetPhase(0.3, 0, 0, L"");
  DownloadTask task = Task(Url("/redirect/2/files/pkg.7z"), "C:\\dl\\a.7z", 0.0, 0.5);
  task.showProgress = false;
  EXPECT_EQ(Download(task), 0);
  EXPECT_EQ(testsupport::ReadHostFile(DriveC() + "/dl/a.7z").size(), PackageSize);
  EXPECT_EQ(GetUpdateProgress()->GetPercent(), 0);  // the phase set above: total 0
}

struct DownloadFailure {
  std::string name;
  std::string switches;
  std::string path;  // on the service
  std::string target;
  int32_t code;
  bool fileLeft;
  std::string logLine;
  long long maxBytes = -1;  // the announced size
};

void PrintTo(const DownloadFailure& c, std::ostream* os) { *os << c.name; }

class DownloadFailureTest : public UpdateWorkerTest, public ::testing::WithParamInterface<DownloadFailure> {};

TEST_P(DownloadFailureTest, EndsWithItsCode) {
  const DownloadFailure& c = GetParam();
  Service().SetSwitches(c.switches);
  std::string url = c.path.empty() ? "" : Url(c.path);
  DownloadTask task = Task(url, c.target);
  task.maxBytes = c.maxBytes;
  EXPECT_EQ(Download(task), c.code);
  EXPECT_EQ(fs::exists(DriveC() + "/dl/a.7z"), c.fileLeft);
  if (c.maxBytes >= 0) {
    EXPECT_LE(fs::file_size(DriveC() + "/dl/a.7z"), static_cast<uintmax_t>(c.maxBytes)) << "nothing beyond the bound";
  }
  // The last lines (a directory that cannot be made has a line of its own before).
  std::vector<std::string> expected;
  if (!c.logLine.empty()) expected.push_back(c.logLine);
  expected.push_back("out of thread");
  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(log.end() - expected.size(), log.end()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, DownloadFailureTest,
    ::testing::Values(
        DownloadFailure{"error status", R"({"download": {"status": 404}})", "/files/pkg.7z", "C:\\dl\\a.7z", 1, true,
                        ""},
        DownloadFailure{"cut transfer", R"({"download": {"closeAfter": 5000}})", "/files/pkg.7z", "C:\\dl\\a.7z", 1,
                        true, ""},
        DownloadFailure{"missing file", "", "/files/none.7z", "C:\\dl\\a.7z", 1, true, ""},
        DownloadFailure{"length beyond the announced size", "", "/files/pkg.7z", "C:\\dl\\a.7z", 1, true, "",
                        PackageSize - 1},
        DownloadFailure{"endless body", R"({"download": {"endless": true}})", "/files/pkg.7z", "C:\\dl\\a.7z", 1,
                        true, "", PackageSize},
        DownloadFailure{"trickle below 1 KiB/s", R"({"download": {"trickleMs": 20}})", "/files/pkg.7z",
                        "C:\\dl\\a.7z", 1, true, ""},
        DownloadFailure{"empty url", "", "", "C:\\dl\\a.7z", 8, false,
                        "download directory is not exists in download worker: C:\\dl\\ ."},
        DownloadFailure{"drive missing", "", "/files/pkg.7z", "Q:\\dl\\a.7z", 8, false,
                        "download directory is not exists in download worker: Q:\\dl\\ ."}),
    testsupport::CaseName());

TEST_F(UpdateWorkerTest, DownloadToFileRefusesAnUnverifiedCertificate) {
  testsupport::ServiceProcess tls(Root() + "/tls-service", true);
  ASSERT_TRUE(tls.Started());
  tls.WritePackageFile("pkg.7z", 1000);
  EXPECT_FALSE(DownloadToFile(tls.BaseUrl() + "/files/pkg.7z", "C:\\tls.7z", NULL));
  EXPECT_TRUE(tls.Requests("download").empty());
  // The plain service's file arrives whole, and a second download starts anew.
  testsupport::WriteHostFile(DriveC() + "/plain.7z", std::string(PackageSize * 2, 'x'));
  EXPECT_TRUE(DownloadToFile(Url("/files/pkg.7z"), "C:\\plain.7z", NULL));
  EXPECT_TRUE(testsupport::ReadHostFile(DriveC() + "/plain.7z") == testsupport::PackageBytes(PackageSize));
  EXPECT_EQ(Service().Requests("download").at(0)["headers"].toStyledString().find("Range"), std::string::npos);
}

// ---- unpacking ----

class UnzipWorkerTest : public UpdateWorkerTest {
 protected:
  void SetUp() override {
    UpdateWorkerTest::SetUp();
    std::string error;
    ASSERT_TRUE(updatertest::Make7z(DriveC() + "/pkg.7z",
                                    {{"ravlo.txt", "new product"}, {"bin/sub/lib.dll", std::string(200000, 'L')}},
                                    &error))
        << error;
    fs::create_directories(DriveC() + "/install");
  }
  int32_t Unzip(const std::string& source, const std::string& target, bool* stopped = nullptr) {
    MxUpdateUnzipWorker worker(Task(source, target, 0.5, 0.49));
    return Run(worker, stopped);
  }
};

TEST_F(UnzipWorkerTest, UnpacksStraightIntoTheTargetWithItsBand) {
  EXPECT_EQ(Unzip("C:\\pkg.7z", "C:\\install"), 0);
  EXPECT_EQ(testsupport::ReadHostFile(DriveC() + "/install/ravlo.txt"), "new product");
  EXPECT_EQ(testsupport::ReadHostFile(DriveC() + "/install/bin/sub/lib.dll").size(), 200000u);
  EXPECT_EQ(GetUpdateProgress()->GetPercent(), 99);
}

// A failed extraction is followed by the extractor's own words (their
// beginning here), which name what failed.
struct UnzipFailure {
  std::string name;
  std::string source;
  std::string target;
  int32_t code;
  std::string logLine;
  std::string extractorWords = "";  // "" none
};

void PrintTo(const UnzipFailure& c, std::ostream* os) { *os << c.name; }

class UnzipFailureTest : public UnzipWorkerTest, public ::testing::WithParamInterface<UnzipFailure> {};

TEST_P(UnzipFailureTest, EndsWithItsCode) {
  testsupport::WriteHostFile(DriveC() + "/broken.7z", "7z\xBC\xAF\x27\x1C not really an archive");
  testsupport::WriteHostFile(DriveC() + "/afile", "x");
  EXPECT_EQ(Unzip(GetParam().source, GetParam().target), GetParam().code);
  std::vector<std::string> log = Log();
  if (!GetParam().extractorWords.empty()) {
    ASSERT_EQ(log.size(), 3u) << testing::PrintToString(log);
    EXPECT_EQ(log[1].rfind(GetParam().extractorWords, 0), 0u) << log[1];
    log.erase(log.begin() + 1);
  }
  EXPECT_EQ(log, (std::vector<std::string>{GetParam().logLine, "out of thread"}));
  EXPECT_FALSE(fs::exists(DriveC() + "/install/ravlo.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Packages, UnzipFailureTest,
    ::testing::Values(UnzipFailure{"broken archive", "C:\\broken.7z", "C:\\install", 2, "SevenZip Extract Error",
                                   "Open archive"},
                      UnzipFailure{"missing package", "C:\\none.7z", "C:\\install", 8,
                                   "download package is not exists: C:\\none.7z ."},
                      UnzipFailure{"target is a file", "C:\\pkg.7z", "C:\\afile", 8,
                                   "extract directory is not exists: C:\\afile ."},
                      UnzipFailure{"target missing", "C:\\pkg.7z", "C:\\nowhere", 8,
                                   "extract directory is not exists: C:\\nowhere ."}),
    testsupport::CaseName());

// ---- the wait ----

TEST_F(UpdateWorkerTest, ACompletionBeforeTheWaitEndsItAtOnce) {
  PrepareUpdateWorker();
  std::thread worker([] { SignalUpdateWorkerDone(5); });
  worker.join();
  EXPECT_TRUE(GetUpdateWorkerState()->WaitForUpdateWorker());
  EXPECT_EQ(GetUpdateWorkerState()->code, 5);
}

TEST_F(UpdateWorkerTest, AnEarlierCompletionNeverEndsALaterWait) {
  SignalUpdateWorkerDone(1);  // the worker before
  PrepareUpdateWorker();
  // WM_QUIT is what ends this wait: the earlier completion does not.
  PostQuitMessage(0);
  EXPECT_FALSE(GetUpdateWorkerState()->WaitForUpdateWorker());
  std::thread worker([] { SignalUpdateWorkerDone(7); });
  EXPECT_TRUE(GetUpdateWorkerState()->WaitForUpdateWorker());
  worker.join();
  EXPECT_EQ(GetUpdateWorkerState()->code, 7);
}

TEST_F(UpdateWorkerTest, QuitDuringAStalledDownloadStopsTheTransfer) {
  Service().SetSwitches(R"({"download": {"stallAfter": 10000}})");
  SetHttpTransferLimits(5000, 100);  // the stall limit is not what ends it
  // WM_QUIT arrives once the transfer has begun, as a click's would.
  const DWORD uiThread = GetCurrentThreadId();
  const std::string record = Service().RecordPath();
  std::thread user([uiThread, record] {
    EXPECT_TRUE(enginetest::WaitForFileText(record, "\"download\"", 30000));
    PostThreadMessageW(uiThread, WM_QUIT, 0, 0);
  });
  bool stopped = false;
  DownloadTask task = Task(Url("/files/pkg.7z"), "C:\\dl\\stalled.7z");
  SetDownloadPhase(task.base, task.share);
  MxUpdateDownloadWorker worker(task);
  EXPECT_EQ(Run(worker, &stopped), 1);
  user.join();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(Service().Requests("download").size(), 1u);
  EXPECT_LT(testsupport::ReadHostFile(DriveC() + "/dl/stalled.7z").size(), PackageSize);
}

TEST_F(UnzipWorkerTest, QuitDuringUnpackingLetsTheExtractionFinish) {
  PostQuitMessage(0);
  bool stopped = false;
  EXPECT_EQ(Unzip("C:\\pkg.7z", "C:\\install", &stopped), 0);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(testsupport::ReadHostFile(DriveC() + "/install/bin/sub/lib.dll").size(), 200000u);
}

}  // namespace
