// Making the folders an item needs, on ordinary and on extended-length
// ("\\?\C:\...") paths alike: the shell's folder functions take neither a
// "\\?\" path nor one beyond MAX_PATH, so each folder is made on its own.
#pragma once

#include <string>

namespace SevenZip {
namespace intl {

// Makes the folder and every missing folder above it, one CreateDirectoryW
// each, from the top down. Only "\" separates. True when the folder is
// there afterwards; a failure leaves what was made (GetLastError says why).
bool CreateFolderChain(const std::wstring& path);

}  // namespace intl
}  // namespace SevenZip
