#include "archive_maker.h"

#include <filesystem>

#include "Md5.h"
#include "machine_root.h"
#include "run_program.h"

namespace updatertest {

namespace fs = std::filesystem;

bool Make7z(const std::string& hostArchive, const std::map<std::string, std::string>& files,
            std::string* error) {
  const std::string content = hostArchive + ".content";
  fs::remove_all(content);
  fs::remove(hostArchive);
  for (const auto& file : files) {
    const std::string path = content + "/" + file.first;
    const std::string standin = "@standin:";
    if (file.second.compare(0, standin.size(), standin) == 0) {
      fs::create_directories(fs::path(path).parent_path());
      fs::copy_file(std::string(RAVLO_DIST_DIR) + "/" + file.second.substr(standin.size()), path);
    } else {
      testsupport::WriteHostFile(path, file.second);
    }
  }
  fs::create_directories(content);
  int status = testsupport::RunProgram({"/usr/bin/7zz", "a", "-t7z", "-mx=1", hostArchive, content + "/."}, error,
                                       120000, true);
  fs::remove_all(content);
  return status == 0;
}

std::string HostFileMd5(const std::string& hostPath) {
  std::string bytes = testsupport::ReadHostFile(hostPath);
  char hex[Md5HexSize] = {0};
  Md5HexString(bytes.data(), static_cast<uint32_t>(bytes.size()), hex);
  return hex;
}

}  // namespace updatertest
