// One measured operation of the product's code, for run.sh:
//   md5_download_bench md5 <host file>              Md5FileHex, prints the digest
//   md5_download_bench download <url> <host file>   DownloadFile into a new file
// Host paths are given to the code as Z:\ paths of the emulated machine.
// Prints the seconds the operation took on the last line.

#include "HttpClient.h"
#include "Md5.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string WindowsPath(const std::string& hostPath) {
  std::string path = "Z:" + hostPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

void NoProgress(double, double) {}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: md5_download_bench md5 FILE | download URL FILE\n");
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  bool ok = false;
  if (strcmp(argv[1], "md5") == 0) {
    char text[Md5HexSize];
    ok = Md5FileHex(WindowsPath(argv[2]).c_str(), text);
    if (ok) printf("%s\n", text);
  } else if (strcmp(argv[1], "download") == 0 && argc >= 4) {
    ok = DownloadFile(argv[2], WindowsPath(argv[3]), NoProgress);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%.3f\n", seconds);
  return ok ? 0 : 1;
}
