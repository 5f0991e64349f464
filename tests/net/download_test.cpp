// The resumable download against the demo service.

#include "HttpClient.h"

#include "net_fixture.h"

#include <filesystem>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<double, double>> progressCalls;

void RecordProgress(double total, double done) { progressCalls.emplace_back(total, done); }

const size_t PackageSize = 200000;

class DownloadFileTest : public nettest::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    progressCalls.clear();
    Service().WritePackageFile("pkg.7z", PackageSize);
    full_ = testsupport::PackageBytes(PackageSize);
    std::filesystem::create_directories(DriveC() + "/work");
  }
  std::string Target() const { return "C:\\work\\pkg.7z"; }
  std::string HostTarget() { return DriveC() + "/work/pkg.7z"; }
  std::string Held() { return testsupport::ReadHostFile(HostTarget()); }
  void Hold(const std::string& bytes) { testsupport::WriteHostFile(HostTarget(), bytes); }

  std::string full_;
};

TEST_F(DownloadFileTest, NewFileIsDownloadedWithProgress) {
  EXPECT_TRUE(DownloadFile(Url("/files/pkg.7z"), Target(), RecordProgress));
  EXPECT_TRUE(Held() == full_) << Held().size() << " bytes held";

  Json::Value request = Service().Requests("download").at(0);
  EXPECT_EQ(HeaderValue(request, "Range"), "");
  EXPECT_EQ(HeaderValue(request, "User-Agent"), DownloadUserAgent);

  ASSERT_FALSE(progressCalls.empty());
  EXPECT_EQ(progressCalls.back(), std::make_pair(double(PackageSize), double(PackageSize)));
  for (size_t i = 1; i < progressCalls.size(); i++) EXPECT_GE(progressCalls[i].second, progressCalls[i - 1].second);
}

TEST_F(DownloadFileTest, PartialFileResumesAndThePartialAnswerGivesFalse) {
  Hold(full_.substr(0, 1000));
  EXPECT_FALSE(DownloadFile(Url("/files/pkg.7z"), Target(), RecordProgress));
  EXPECT_TRUE(Held() == full_) << Held().size() << " bytes held";
  EXPECT_EQ(HeaderValue(Service().Requests("download").at(0), "Range"), "bytes=1000-");
  ASSERT_FALSE(progressCalls.empty());
  // The figures are those of this transfer: the bytes after the first 1000.
  EXPECT_EQ(progressCalls.back(), std::make_pair(double(PackageSize - 1000), double(PackageSize - 1000)));
}

TEST_F(DownloadFileTest, BrokenTransferLeavesItsBytesForTheNextCall) {
  Service().SetSwitches(R"({"download": {"closeAfter": 3000}})");
  EXPECT_FALSE(DownloadFile(Url("/files/pkg.7z"), Target(), RecordProgress));
  EXPECT_TRUE(Held() == full_.substr(0, 3000)) << Held().size() << " bytes held";
  Service().SetSwitches("");
  EXPECT_FALSE(DownloadFile(Url("/files/pkg.7z"), Target(), RecordProgress));
  EXPECT_TRUE(Held() == full_) << Held().size() << " bytes held";
  EXPECT_EQ(HeaderValue(Service().Requests("download").at(1), "Range"), "bytes=3000-");
}

TEST_F(DownloadFileTest, FullAnswerToAResumedRequestReplacesThePartialFile) {
  Service().SetSwitches(R"({"download": {"ignoreRange": true}})");
  Hold("stale partial bytes");
  EXPECT_TRUE(DownloadFile(Url("/files/pkg.7z"), Target(), RecordProgress));
  EXPECT_TRUE(Held() == full_) << Held().size() << " bytes held";

  // A full answer without a body: the file is that empty body, not the stale bytes.
  Service().WritePackageFile("empty.7z", 0);
  Hold("stale partial bytes");
  EXPECT_TRUE(DownloadFile(Url("/files/empty.7z"), Target(), RecordProgress));
  EXPECT_EQ(Held(), "");
}

TEST_F(DownloadFileTest, ErrorAnswersNeverReachTheFile) {
  Service().SetSwitches(R"({"download": {"status": 404}})");
  EXPECT_FALSE(DownloadFile(Url("/files/pkg.7z"), Target(), RecordProgress));
  EXPECT_EQ(Held(), "");
  EXPECT_FALSE(DownloadFile(Url("/files/missing.7z"), "C:\\work\\missing.7z", RecordProgress));
  EXPECT_EQ(testsupport::ReadHostFile(DriveC() + "/work/missing.7z"), "");
}

// A resumed request is kept only when it is answered 206 from the file's
// end; any other answer starts the file again from its first byte.
TEST_F(DownloadFileTest, ResumeNotAnsweredPartiallyStartsTheFileAgain) {
  struct Case {
    const char* name;
    const char* switches;
    std::string held;
    bool result;
    std::string after;
  } cases[] = {
      {"error status", R"({"download": {"status": 500, "body": "<html>server error</html>"}})", "partial", false, ""},
      {"range beyond the end (416)", "", full_ + "trailing bytes", true, full_},
      {"complete file (416)", "", full_, true, full_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Service().SetSwitches(c.switches);
    Hold(c.held);
    size_t before = Service().Requests("download").size();
    EXPECT_EQ(DownloadFile(Url("/files/pkg.7z"), Target(), RecordProgress), c.result);
    EXPECT_TRUE(Held() == c.after) << Held().size() << " bytes held";
    std::vector<Json::Value> requests = Service().Requests("download");
    ASSERT_EQ(requests.size(), before + 2) << "the resumed request, then one from byte 0";
    EXPECT_EQ(HeaderValue(requests[before], "Range"), "bytes=" + std::to_string(c.held.size()) + "-");
    EXPECT_EQ(HeaderValue(requests[before + 1], "Range"), "");
  }
}

// The announced size bounds the file: an answer that would make it longer
// fails and leaves no file, whether its length is announced or not; a file
// already longer than the package starts again from nothing. A size of 0
// (a reply that announced none) bounds nothing.
TEST_F(DownloadFileTest, NoFileGrowsBeyondTheAnnouncedSize) {
  struct Case {
    const char* name;
    const char* switches;
    std::string held;
    long long maxBytes;
    bool result;
  } cases[] = {
      {"exact size", "", "", (long long)PackageSize, true},
      {"length beyond the bound", "", "", 1000, false},
      {"resumed part beyond the bound", "", full_.substr(0, 1000), (long long)PackageSize - 1, false},
      {"endless body", R"({"download": {"endless": true}})", "", (long long)PackageSize, false},
      {"endless answer to a resumed request", R"({"download": {"endless": true}})", full_.substr(0, 1000),
       (long long)PackageSize, false},
      {"leftover longer than the package", "", full_ + std::string(5000, 'x'), (long long)PackageSize, true},
      {"nothing announced", "", "", 0, true},
      {"no bound", "", "", -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Service().SetSwitches(c.switches);
    std::filesystem::remove(HostTarget());
    if (!c.held.empty()) Hold(c.held);
    EXPECT_EQ(DownloadFile(Url("/files/pkg.7z"), Target(), RecordProgress, c.maxBytes), c.result);
    if (c.result) {
      EXPECT_TRUE(Held() == full_) << Held().size() << " bytes held";
    } else {
      EXPECT_FALSE(std::filesystem::exists(HostTarget())) << Held().size() << " bytes held";
    }
  }
}

TEST_F(DownloadFileTest, RedirectsAreFollowedUpToFive) {
  EXPECT_TRUE(DownloadFile(Url("/redirect/5/files/pkg.7z"), Target(), RecordProgress));
  EXPECT_TRUE(Held() == full_) << Held().size() << " bytes held";
  EXPECT_EQ(Service().Requests("redirect").size(), 5u);

  std::filesystem::remove(HostTarget());
  EXPECT_FALSE(DownloadFile(Url("/redirect/6/files/pkg.7z"), Target(), RecordProgress));
  EXPECT_EQ(Held(), "");
  EXPECT_EQ(Service().Requests("download").size(), 1u);
}

TEST_F(DownloadFileTest, NullProgressAbortsTheTransfer) {
  EXPECT_FALSE(DownloadFile(Url("/files/pkg.7z"), Target(), nullptr));
  EXPECT_LT(Held().size(), PackageSize);
}

// The file keeps the last bytes in its buffer until it is closed: a file
// that cannot take them fails the download, small as it is.
TEST_F(DownloadFileTest, BytesTheFileCannotTakeFailTheDownload) {
  EXPECT_FALSE(DownloadFile(Url("/files/pkg.7z"), "Z:\\dev\\full", RecordProgress));
  EXPECT_EQ(Service().Requests("download").size(), 1u);
}

TEST_F(DownloadFileTest, MissingDirectoryFailsBeforeAnyRequest) {
  EXPECT_FALSE(DownloadFile(Url("/files/pkg.7z"), "C:\\no\\such\\dir\\pkg.7z", RecordProgress));
  EXPECT_FALSE(DownloadFile(Url("/files/pkg.7z"), "Q:\\pkg.7z", RecordProgress));
  EXPECT_TRUE(Service().Requests().empty());
  EXPECT_TRUE(progressCalls.empty());
}

}  // namespace
