// File and program helpers of the engine tests.
#pragma once

#include <json/json.h>

#include <string>

namespace enginetest {

// The host path of a stand-in program of build/dist ("launch.exe").
std::string StandinPath(const std::string& name);

// Copies a host file (hard link when possible); creates the parent.
void CopyHostFile(const std::string& from, const std::string& to);

// Waits until the file exists and has been closed after writing; false on timeout.
bool WaitForFile(const std::string& path, int timeoutMs);

// Waits until the file holds `text` (a writer that appends and closes, such
// as the log); false on timeout.
bool WaitForFileText(const std::string& path, const std::string& text, int timeoutMs);

bool HostFileExists(const std::string& path);

// The record a stand-in program writes when it starts (JSON), once it is
// there; fails the test when it does not come or does not parse.
Json::Value StartRecord(const std::string& hostPath);

}  // namespace enginetest
