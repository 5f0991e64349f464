#include "archive_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "SevenZipException.h"
#include "SevenZipExtractor.h"
#include "SevenZipLoader.h"
#include "path_map.h"

namespace sevenzip_test {

std::string ArchiveTest::Host(const std::wstring& windowsPath) { return win32::HostPath(windowsPath); }

int ArchiveTest::SevenZipTool(const std::string& directory, const std::vector<std::string>& args,
                              const std::string& input) {
  std::vector<std::string> argv{"7zz"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    const int in = input.empty() ? null : ::open(input.c_str(), O_RDONLY);
    ::dup2(in, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::execvp("7zz", cargv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::wstring ArchiveTest::Extract(const std::wstring& archive, const std::wstring& destination,
                                  ISevenZipExtractProgressCallBack* progress) {
  try {
    SevenZip::SevenZipLoader loader;
    loader.LoadDll(L"7z.dll");
    SevenZip::SevenZipExtractor extractor(loader, archive, SevenZip::FormatSevenZip);
    extractor.ExtractArchive(destination, progress);
    return std::wstring();
  } catch (const SevenZip::SevenZipException& e) {
    return e.Message().empty() ? L"(empty message)" : e.Message();
  }
}

void WriteFile(const std::string& path, const std::string& content) { testsupport::WriteHostFile(path, content); }

std::string ReadFile(const std::string& path) { return testsupport::ReadHostFile(path); }

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string MixedContent(size_t size, unsigned seed) {
  static const char kWords[] = "the quick brown fox jumps over the lazy dog 0123456789\n";
  std::mt19937 random(seed);
  std::string out;
  out.reserve(size);
  while (out.size() < size) {
    // Alternate runs of text and of random bytes.
    const size_t run = std::min<size_t>(size - out.size(), 4096 + random() % 4096);
    if ((random() & 1) == 0) {
      for (size_t i = 0; i < run; ++i) out += kWords[i % (sizeof kWords - 1)];
    } else {
      for (size_t i = 0; i < run; ++i) out += static_cast<char>(random());
    }
  }
  return out;
}

}  // namespace sevenzip_test
