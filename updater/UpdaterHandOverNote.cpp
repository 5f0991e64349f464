#include "UpdaterHandOverNote.h"

#include <windows.h>

#include <json/json.h>

#include "Constants.h"
#include "FileHelpers.h"
#include "JsonConfig.h"
#include "Log.h"
#include "StringConvert.h"
#include "TextFileWriter.h"
#include "UpdaterSelfReplace.h"

namespace {

// A hand-over started this often without finishing is given up.
const int MaxHandOverStarts = 3;

// The note's member that counts the hand-overs started.
const char HandOverStartsMember[] = "handOvers";

// A value as one line of JSON text, for the log.
std::string JsonText(const Json::Value& value) {
  std::string text = Json::FastWriter().write(value);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The hand-over count of the note (0 for a note without one); false when
// it is not a whole number from 0 to the limit: the note is damaged.
bool HandOverStarts(const Json::Value& note, int& starts) {
  starts = 0;
  if (!note.isObject() || !note.isMember(HandOverStartsMember)) return true;
  const Json::Value& count = note[HandOverStartsMember];
  if (!count.isInt()) return false;
  starts = count.asInt();
  return starts >= 0 && starts <= MaxHandOverStarts;
}

}  // namespace

bool CountHandOverStart(const std::wstring& sourceDir) {
  JsonConfig note;
  if (!note.Load(UpdaterVersionNotePath(sourceDir)) || !note.GetRoot().isObject()) return false;
  Json::Value counted = note.GetRoot();
  int starts = 0;
  if (!HandOverStarts(counted, starts)) return false;
  counted[HandOverStartsMember] = starts + 1;
  return ReplaceCrLfTextFile(note.GetPath(), Json::StyledWriter().write(counted));
}

std::wstring UpdaterVersionNotePath(const std::wstring& dir) { return dir + L"\\" + NameUpdateUpdate + L".note"; }

bool WriteUpdaterVersionNote(const std::wstring& dir, const std::wstring& version) {
  JsonConfig note;
  note.Load(UpdaterVersionNotePath(dir));
  note.SetString(L"version", version);
  return note.Save(L"");
}

bool UpdaterHandOverPending(const std::wstring& sourceDir, const std::wstring& recordedVersion) {
  const std::wstring folder = ExtendedLengthPath(sourceDir);
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    WriteLog("update_update is not a folder: removed.");
    RemovePathItem(folder);
    return false;
  }
  // Only the version recorded as the updater's is handed over: a folder
  // left by an older update, after a newer updater has been put in place
  // since, would bring the old one back.
  JsonConfig note;
  std::wstring held;
  if (!note.Load(UpdaterVersionNotePath(sourceDir)) || !note.GetConfigByName(L"version", held) || held.empty() ||
      held != recordedVersion) {
    WriteLog("update_update holds version %s, the updater's is %s: removed.", WideToAnsi(held).c_str(),
             WideToAnsi(recordedVersion).c_str());
    RemovePathItem(folder);
    return false;
  }
  int starts = 0;
  if (!HandOverStarts(note.GetRoot(), starts)) {
    WriteLog("update_update's hand-over count %s is damaged: removed.",
             JsonText(note.GetRoot()[HandOverStartsMember]).c_str());
    RemovePathItem(folder);
    return false;
  }
  // A cause that stays would make every run only hand over.
  if (starts >= MaxHandOverStarts) {
    WriteLog("update_update (version %s) was handed over %d times without finishing: removed.",
             WideToAnsi(held).c_str(), starts);
    RemovePathItem(folder);
    return false;
  }
  if (!UpdaterFilesInPlace(sourceDir)) return true;
  // Every file is in place already (this is the new updater): only the
  // folder was left.
  RemovePathItem(folder);
  return false;
}

