// The updater's replacement of itself: update.bat copies the unpacked new
// updater over the running one's directory once it has ended, and starts it.
#pragma once

#include <string>

// sourceDir holds the unpacked updater files (no trailing backslash). Makes
// the folders the copies need, writes <work dir>update.bat, records the new
// updater version in both update.json files of the installation, carries
// the channel into channel.json and runs the batch file elevated and
// hidden. The batch first copies every new file, and every old file it
// replaces, beside its target (names no entry holds, listed in
// update_update.leftovers before the batch starts, for the next start of
// either program to remove: RemoveStepLeftovers), then moves each copy over
// its target in one rename (an old file that cannot be replaced now is
// renamed away first), and undoes it all when a step fails, so the
// updater's folder is left wholly old or wholly new, and update.exe is
// there at every line. When the hand-over cannot be done here (a path of
// MAX_PATH or more, a folder that cannot be made, too little room on the
// updater's drive for the copies, the backups and what the run writes
// there, a path the OEM code page cannot hold, a batch that cannot be
// written), no batch is started (logged): update_update and the
// old updater stay, and the product is started through launch.exe as on a
// run with nothing newer; later runs try the hand-over again (see
// FinishUpdaterHandOver). When the product's update.json does not take the
// new version, update_update is removed (logged) and the product started
// the same way: a new updater would be offered the same package again.
void ReplaceUpdaterFiles(const std::wstring& sourceDir);

// Whether every file of update_update (sourceDir) is in place in the
// running updater's folder, byte for byte.
bool UpdaterFilesInPlace(const std::wstring& sourceDir);

// Finishes a hand-over left pending (UpdaterHandOverPending): update.bat written and started again, as
// ReplaceUpdaterFiles does, without touching the JSON files: true. False
// when the hand-over cannot be done here (logged, as ReplaceUpdaterFiles
// says): the old updater then runs on as it is.
bool FinishUpdaterHandOver(const std::wstring& sourceDir);

// The first lines of update.bat: a loop that waits until the updater process
// `processId` (update.exe) has ended, so that its files can be overwritten.
std::string UpdateBatchWaitLines(unsigned long processId);
