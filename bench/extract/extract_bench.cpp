// Extracts one archive through SevenZipExtractor, as the programs do, and
// prints the wall time. run.sh times it against `7zz x` of the same archive.
//
//   extract_bench <host archive path> <host output directory>
#include <chrono>
#include <cstdio>
#include <string>

#include "SevenZipException.h"
#include "SevenZipExtractor.h"
#include "SevenZipLoader.h"
#include "path_map.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ARCHIVE OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const std::wstring archive = win32::WindowsPathOfHost(argv[1]);
  const std::wstring output = win32::WindowsPathOfHost(argv[2]);

  const auto start = std::chrono::steady_clock::now();
  try {
    SevenZip::SevenZipLoader loader;
    loader.LoadDll(L"7z.dll");
    SevenZip::SevenZipExtractor extractor(loader, archive, SevenZip::FormatSevenZip);
    extractor.ExtractArchive(output, nullptr);
  } catch (const SevenZip::SevenZipException& e) {
    std::fprintf(stderr, "extraction failed: %ls\n", e.Message().c_str());
    return 1;
  }
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  std::printf("%.3f\n", seconds.count());
  return 0;
}
