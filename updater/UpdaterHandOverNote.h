// The note in update_update: the updater version its files are, and how
// often their hand-over was started, so that a hand-over is finished by a
// later run, and given up when its cause stays.
#pragma once

#include <string>

// The note (JSON, member "version"), written before the unpacked folder
// takes the name update_update; member "handOvers" counts the hand-overs
// started (none: 0).
std::wstring UpdaterVersionNotePath(const std::wstring& dir);
bool WriteUpdaterVersionNote(const std::wstring& dir, const std::wstring& version);

// Counts one more start in the note; false when the note cannot take it.
bool CountHandOverStart(const std::wstring& sourceDir);

// update_update left by a run that ended before update.bat had put it in
// place (the versions may be recorded already, so they do not tell): true
// when its note holds recordedVersion (the updater version update.json
// records) and a file there differs from the running updater's. A folder
// of another version, or without a note, is removed (logged), and so are a
// file of that name, a folder whose note holds a hand-over count that is
// not a whole number from 0 to 3 (logged), one whose hand-over was started
// three times without finishing (logged), and one whose every file is in
// place already (this is the new updater): false.
bool UpdaterHandOverPending(const std::wstring& sourceDir, const std::wstring& recordedVersion);
