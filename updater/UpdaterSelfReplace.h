// The updater's replacement of itself: update.bat copies the unpacked new
// updater over the running one's directory once it has ended, and starts it.
#pragma once

#include <string>

// sourceDir holds the unpacked updater files (no trailing backslash). Writes
// <work dir>update.bat, records the new updater version in both update.json
// files of the installation, carries the channel into channel.json and runs
// the batch file elevated and hidden.
void ReplaceUpdaterFiles(const std::wstring& sourceDir);

// The first lines of update.bat: a loop that waits until the updater process
// `processId` (update.exe) has ended, so that its files can be overwritten.
std::string UpdateBatchWaitLines(unsigned long processId);
