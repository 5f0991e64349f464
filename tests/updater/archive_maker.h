// Packages made with the 7zz tool for the updater's tests.
#pragma once

#include <map>
#include <string>

namespace updatertest {

// Packs `files` (relative path with "/" -> content) into the 7z archive at
// hostArchive (replaced). A content of "@standin:<program>" copies that
// stand-in program of build/dist. False (with the tool's output in *error)
// when the tool fails.
bool Make7z(const std::string& hostArchive, const std::map<std::string, std::string>& files,
            std::string* error);

// The lower-case MD5 hex digits of a host file.
std::string HostFileMd5(const std::string& hostPath);

}  // namespace updatertest
