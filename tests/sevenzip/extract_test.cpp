#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

#include "archive_fixture.h"

namespace {

using sevenzip_test::Exists;
using sevenzip_test::ReadFile;
using sevenzip_test::WriteFile;

class ExtractTest : public sevenzip_test::ArchiveTest {};

void SetModificationTime(const std::string& path, time_t seconds, long nanoseconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = seconds;
  times[1].tv_nsec = nanoseconds;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

TEST_F(ExtractTest, UnpacksTheWholeTreeWithTimesModesAndNames) {
  const std::string c = DriveC();
  const std::string src = c + "/src";
  WriteFile(src + "/a/b/c.txt", "nested text\n");
  ASSERT_EQ(::mkdir((src + "/empty").c_str(), 0755), 0);
  WriteFile(src + "/中文说明.txt", "中文内容\n");
  WriteFile(src + "/smile\U0001F600.txt", "outside the basic plane\n");
  WriteFile(src + "/bin/run.sh", "#!/bin/sh\necho hi\n");
  ASSERT_EQ(::chmod((src + "/bin/run.sh").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((src + "/bin").c_str(), 0750), 0);
  const std::string data = sevenzip_test::MixedContent(300000, 1);
  WriteFile(src + "/data.bin", data);
  ASSERT_EQ(::chmod((src + "/data.bin").c_str(), 0640), 0);
  SetModificationTime(src + "/a/b/c.txt", 1600000000, 123456700);
  SetModificationTime(src + "/bin/run.sh", 1500000000, 500000000);
  ASSERT_EQ(SevenZipTool(src, {"a", c + "/pkg.7z", "a", "empty", "中文说明.txt", "smile\U0001F600.txt", "bin", "data.bin"}), 0);

  // An older, longer file in the way is replaced.
  const std::string out = c + "/out";
  WriteFile(out + "/a/b/c.txt", "an older and much longer content that must go away\n");

  EXPECT_EQ(Extract(L"C:\\pkg.7z", L"C:\\out", nullptr), L"");

  EXPECT_EQ(ReadFile(out + "/a/b/c.txt"), "nested text\n");
  EXPECT_EQ(ReadFile(out + "/中文说明.txt"), "中文内容\n");
  EXPECT_EQ(ReadFile(out + "/smile\U0001F600.txt"), "outside the basic plane\n");
  EXPECT_EQ(ReadFile(out + "/bin/run.sh"), "#!/bin/sh\necho hi\n");
  EXPECT_TRUE(ReadFile(out + "/data.bin") == data);
  EXPECT_TRUE(S_ISDIR(StatOf(out + "/empty").st_mode));

  // The executable stays executable; the other modes come back as archived.
  EXPECT_EQ(StatOf(out + "/bin/run.sh").st_mode & 07777, 0755u);
  EXPECT_EQ(StatOf(out + "/data.bin").st_mode & 07777, 0640u);
  EXPECT_EQ(StatOf(out + "/bin").st_mode & 07777, 0750u);  // a directory's attributes apply too

  // Modification times, with their fraction of a second.
  const struct stat nested = StatOf(out + "/a/b/c.txt");
  EXPECT_EQ(nested.st_mtim.tv_sec, 1600000000);
  EXPECT_EQ(nested.st_mtim.tv_nsec, 123456700);
  const struct stat script = StatOf(out + "/bin/run.sh");
  EXPECT_EQ(script.st_mtim.tv_sec, 1500000000);
  EXPECT_EQ(script.st_mtim.tv_nsec, 500000000);
}

// Names with trailing dots or blanks land under the names Windows gives
// them, so that every folder made can be named again (and removed).
TEST_F(ExtractTest, TrailingDotsAndBlanksLeaveEveryName) {
  const std::string c = DriveC();
  WriteFile(c + "/src/dirb /f.txt", "in dirb\n");
  WriteFile(c + "/src/x./y.txt. ", "in x\n");
  ASSERT_EQ(SevenZipTool(c + "/src", {"a", c + "/pkg.7z", "dirb ", "x."}), 0);

  EXPECT_EQ(Extract(L"C:\\pkg.7z", L"C:\\out", nullptr), L"");
  EXPECT_EQ(ReadFile(c + "/out/dirb/f.txt"), "in dirb\n");
  EXPECT_EQ(ReadFile(c + "/out/x/y.txt"), "in x\n");
  EXPECT_FALSE(Exists(c + "/out/dirb "));
  EXPECT_FALSE(Exists(c + "/out/x."));
}

// An extended-length destination ("\\?\C:\...") takes items whose paths
// pass MAX_PATH, as Windows does, with their folders, times and attributes;
// below the same folder named the ordinary way, the deep item fails and is
// named.
TEST_F(ExtractTest, ExtendedLengthDestinationTakesItemsBeyondMaxPath) {
  const std::string c = DriveC();
  const std::string d1(60, 'p'), d2(60, 'q');
  const std::string deepItem = d1 + "/" + d2 + "/deep.txt";
  WriteFile(c + "/src/" + deepItem, "deep\n");
  WriteFile(c + "/src/" + d1 + "/fixed.ini", "read only\n");
  ASSERT_EQ(::chmod((c + "/src/" + d1 + "/fixed.ini").c_str(), 0444), 0);
  ASSERT_EQ(::mkdir((c + "/src/" + d1 + "/" + d2 + "/empty").c_str(), 0755), 0);
  SetModificationTime(c + "/src/" + deepItem, 1600000000, 0);
  ASSERT_EQ(SevenZipTool(c + "/src", {"a", c + "/pkg.7z", d1}), 0);

  // 3 + 3 x 51 characters of folders, so the deep item ends near 290.
  const std::string folders = std::string(50, 'a') + "/" + std::string(50, 'b') + "/" + std::string(50, 'c');
  std::wstring destination = L"C:\\" + std::wstring(folders.begin(), folders.end());
  for (wchar_t& ch : destination)
    if (ch == L'/') ch = L'\\';
  const std::wstring wideItem(deepItem.begin(), deepItem.end());
  ASSERT_GT(destination.size() + 1 + wideItem.size(), 260u);

  EXPECT_EQ(Extract(L"C:\\pkg.7z", L"\\\\?\\" + destination, nullptr), L"");
  const std::string out = c + "/" + folders;
  EXPECT_EQ(ReadFile(out + "/" + deepItem), "deep\n");
  EXPECT_EQ(StatOf(out + "/" + deepItem).st_mtim.tv_sec, 1600000000);
  EXPECT_TRUE(S_ISDIR(StatOf(out + "/" + d1 + "/" + d2 + "/empty").st_mode));
  EXPECT_EQ(ReadFile(out + "/" + d1 + "/fixed.ini"), "read only\n");
  EXPECT_EQ(StatOf(out + "/" + d1 + "/fixed.ini").st_mode & 0222, 0u) << "still read-only";

  const std::wstring message = Extract(L"C:\\pkg.7z", destination + L"\\ordinary", nullptr);
  EXPECT_EQ(message.rfind(L"Extract archive: item \"" + wideItem + L"\": HRESULT = 0x8007", 0), 0u) << message;
}

TEST_F(ExtractTest, ItemWithoutAPathBecomesContent) {
  const std::string c = DriveC();
  WriteFile(c + "/input.txt", "from standard input\n");
  ASSERT_EQ(SevenZipTool(c, {"a", "-si", c + "/stdin.7z"}, c + "/input.txt"), 0);

  EXPECT_EQ(Extract(L"C:\\stdin.7z", L"C:\\out\\", nullptr), L"");
  EXPECT_EQ(ReadFile(c + "/out/[Content]"), "from standard input\n");
}

// Records every progress call; the library may call from its own threads.
class ProgressRecorder : public ISevenZipExtractProgressCallBack {
 public:
  void OnExtractProgress(bool start, uint64_t value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.emplace_back(start, value);
  }
  std::vector<std::pair<bool, uint64_t>> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<bool, uint64_t>> calls_;
};

TEST_F(ExtractTest, ReportsTheTotalOnceThenGrowingAmounts) {
  const std::string c = DriveC();
  uint64_t total = 0;
  for (int i = 0; i < 4; ++i) {
    const std::string content = sevenzip_test::MixedContent(2000000 + i * 1000, 10 + i);
    WriteFile(c + "/src/part" + std::to_string(i) + ".bin", content);
    total += content.size();
  }
  ASSERT_EQ(SevenZipTool(c + "/src", {"a", "-mx1", c + "/big.7z", "."}), 0);

  ProgressRecorder recorder;
  EXPECT_EQ(Extract(L"C:\\big.7z", L"C:\\out", &recorder), L"");
  const auto calls = recorder.Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_TRUE(calls[0].first);
  EXPECT_EQ(calls[0].second, total);
  uint64_t last = 0;
  for (size_t i = 1; i < calls.size(); ++i) {
    EXPECT_FALSE(calls[i].first) << i;
    EXPECT_GE(calls[i].second, last) << i;
    EXPECT_LE(calls[i].second, total) << i;
    last = calls[i].second;
  }
  EXPECT_EQ(last, total);

  // Without a callback the same archive unpacks just as well.
  EXPECT_EQ(Extract(L"C:\\big.7z", L"C:\\again", nullptr), L"");
  EXPECT_EQ(ReadFile(c + "/again/part3.bin"), ReadFile(c + "/src/part3.bin"));
}

}  // namespace
