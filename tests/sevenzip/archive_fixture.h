// A machine root with 7-Zip's tool at hand: tests make their archives with
// `7zz` as they run and extract them through the wrapper.
#pragma once

#include <string>
#include <vector>

#include "ISevenZipExtractProgressCallBack.h"
#include "machine_root.h"

namespace sevenzip_test {

class ArchiveTest : public testsupport::MachineRootTest {
 protected:
  // Host path of a Windows path of the machine.
  static std::string Host(const std::wstring& windowsPath);

  // Runs `7zz <args>` in the host directory, its standard input read from
  // the host file `input` when given; returns its exit status.
  static int SevenZipTool(const std::string& directory, const std::vector<std::string>& args,
                          const std::string& input = std::string());

  // Loads "7z.dll", extracts the archive into the directory and unloads.
  // Empty on success, else the message of the SevenZipException.
  static std::wstring Extract(const std::wstring& archive, const std::wstring& destination,
                              ISevenZipExtractProgressCallBack* progress = nullptr);
};

// Host file helpers.
void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// Text-and-random content of a given size, the same for a given seed.
std::string MixedContent(size_t size, unsigned seed);

}  // namespace sevenzip_test
