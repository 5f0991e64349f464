#include "UpdaterVersionRecord.h"

#include <windows.h>

#include "Constants.h"
#include "FileHelpers.h"
#include "JsonConfig.h"
#include "Log.h"
#include "MxUpdateKernel.h"

namespace {

std::wstring SlashesToBackslashes(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

// Records the new version of the updater package in one update.json; false
// when the file does not take it.
bool StampUpdaterVersion(const std::wstring& path, const std::wstring& version) {
  JsonConfig config;
  config.Load(path);
  config.SetPackageVersion(L"updateupdate", version);
  return config.Save(L"");
}

// The channel of the updater's own update.json goes to channel.json (which
// keeps its other members), and that update.json is removed once
// channel.json holds it (it is the channel's only copy until then); an
// installation with neither file gets the channel "pcclient".
void CarryChannel(const std::wstring& updaterJson, const std::wstring& channelJson) {
  if (FileExists(updaterJson)) {
    JsonConfig source;
    if (!source.Load(updaterJson)) return;
    if (!source.GetRoot().isObject() || !source.GetRoot().isMember("channel")) return;
    std::wstring channel;
    source.GetConfigByName(L"channel", channel);
    JsonConfig target;
    target.Load(channelJson);
    target.SetString(L"channel", channel);
    if (target.Save(L"")) DeleteFileW(updaterJson.c_str());
  } else if (!FileExists(channelJson)) {
    JsonConfig target;
    target.Load(channelJson);
    target.SetString(L"channel", L"pcclient");
    target.Save(L"");
  }
}

}  // namespace

std::vector<std::wstring> UpdaterJsonFiles(const std::wstring& installDir) {
  return {ProductUpdateJsonPath(installDir), SlashesToBackslashes(installDir + DirUpdate + L"/" + FileUpdateJson),
          SlashesToBackslashes(installDir + DirUpdate + L"/" + FileChannelJson)};
}

bool RecordUpdaterVersion(const std::wstring& installDir, const std::wstring& version) {
  const std::wstring updaterJson = SlashesToBackslashes(installDir + DirUpdate + L"/" + FileUpdateJson);
  try {
    StampUpdaterVersion(updaterJson, version);
    CarryChannel(updaterJson, SlashesToBackslashes(installDir + DirUpdate + L"/" + FileChannelJson));
  } catch (...) {
    WriteLog("update config file error during updating.");
  }
  try {
    return StampUpdaterVersion(ProductUpdateJsonPath(installDir), version);
  } catch (...) {
    WriteLog("update config file error during updating.");
    return false;
  }
}

