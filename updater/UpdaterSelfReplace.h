// The updater's replacement of itself: update.bat copies the unpacked new
// updater over the running one's directory once it has ended, and starts it.
#pragma once

#include <string>

// sourceDir holds the unpacked updater files (no trailing backslash). Writes
// <work dir>update.bat, records the new updater version in both update.json
// files of the installation, carries the channel into channel.json and runs
// the batch file elevated and hidden.
void ReplaceUpdaterFiles(const std::wstring& sourceDir);

// update_update left by a run that ended before update.bat had copied it
// (the versions may be stamped already, so they are not trusted): true when
// a file there differs from the running updater's. When every file is in
// place already (this is the new updater), the folder is removed: false.
bool UpdaterHandOverPending(const std::wstring& sourceDir);

// Finishes such a hand-over: update.bat written and started again, as
// ReplaceUpdaterFiles does, without touching the JSON files.
void FinishUpdaterHandOver(const std::wstring& sourceDir);

// The first lines of update.bat: a loop that waits until the updater process
// `processId` (update.exe) has ended, so that its files can be overwritten.
std::string UpdateBatchWaitLines(unsigned long processId);
