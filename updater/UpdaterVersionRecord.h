// Recording a new updater version: in the updater's own update.json, with
// the channel carried into channel.json, and in the product's update.json,
// which the next updater reads.
#pragma once

#include <string>
#include <vector>

// The files a recording writes (each beside itself, then renamed over it):
// the product's update.json, the updater's update.json and channel.json.
std::vector<std::wstring> UpdaterJsonFiles(const std::wstring& installDir);

// Records the updater's new version: its own update.json and the channel,
// then the product's update.json. False when the product's update.json does
// not take it. An error of the updater's own files is logged ("update config
// file error during updating.") and does not keep the version from the
// product's.
bool RecordUpdaterVersion(const std::wstring& installDir, const std::wstring& version);
