#include "JsonConfig.h"

#include "FileHelpers.h"
#include "JsonRead.h"
#include "Log.h"
#include "StringConvert.h"
#include "TextFileWriter.h"

#include <windows.h>

#include <algorithm>
#include <exception>

namespace {

const char Utf8ByteOrderMark[] = "\xEF\xBB\xBF";

// The whole content of a file, or false when it does not open. Others may
// hold the file open for reading or writing meanwhile.
bool ReadWholeFile(const std::wstring& path, std::string& text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return false;
  text.clear();
  LARGE_INTEGER size;
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
    text.resize((size_t)size.QuadPart);
    size_t done = 0;
    while (done < text.size()) {
      DWORD want = (DWORD)std::min<size_t>(text.size() - done, 1u << 30);
      DWORD got = 0;
      if (!ReadFile(file, &text[done], want, &got, NULL) || got == 0) break;
      done += got;
    }
    text.resize(done);
  }
  CloseHandle(file);
  return true;
}

// What the writer's text makes of one string when it is read back: the
// same text, unless it is not UTF-8, which the writer re-encodes. False when
// the written string does not read back at all.
bool WrittenString(const std::string& text, std::string& written) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    written = text;
    return true;
  }
  Json::StyledWriter writer;
  Json::Reader reader(Json::Features::all());
  Json::Value back;
  if (!JsonParseText(reader, writer.write(Json::Value(text)), back) || !back.isString()) return false;
  written = back.asString();
  return true;
}

// True when `back` (the saved text, read again) is `mine` as the writer
// renders it: the same members and values, strings that are not UTF-8
// re-encoded. A key holding a NUL (the writer cuts it there) or two keys
// that the writer makes one are not.
bool ReadsBackAsWritten(const Json::Value& mine, const Json::Value& back) {
  if (mine.isString()) {
    std::string written;
    return back.isString() && WrittenString(mine.asString(), written) && back.asString() == written;
  }
  if (mine.isArray()) {
    if (!back.isArray() || back.size() != mine.size()) return false;
    for (Json::ArrayIndex i = 0; i < mine.size(); i++) {
      if (!ReadsBackAsWritten(mine[i], back[i])) return false;
    }
    return true;
  }
  if (mine.isObject()) {
    if (!back.isObject() || back.size() != mine.size()) return false;
    for (const std::string& name : mine.getMemberNames()) {
      std::string written;
      if (name.find('\0') != std::string::npos || !WrittenString(name, written) || !back.isMember(written) ||
          !ReadsBackAsWritten(mine[name], back[written])) {
        return false;
      }
    }
    return true;
  }
  return mine == back;
}

}  // namespace

JsonConfig::JsonConfig() : reader(Json::Features::all()) {}

bool JsonConfig::Load(const std::wstring& givenPath) {
  path = givenPath;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  existingNotLoaded = false;
  std::string text;
  if (!ReadWholeFile(path, text)) {
    // Only a file that is not there may be created by a later Save.
    const DWORD error = GetLastError();
    existingNotLoaded = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    return false;
  }
  // Only a real byte-order mark is dropped; any other text parses as it is.
  if (text.compare(0, 3, Utf8ByteOrderMark) == 0) text.erase(0, 3);
  if (JsonParseText(reader, text, root)) return true;
  existingNotLoaded = true;
  return false;
}

bool JsonConfig::GetConfigByName(const std::wstring& key, std::wstring& value) {
  try {
    // The non-const lookup adds a missing member as null (and makes a null
    // root an object), as a later Save is to write it.
    Json::Value& member = root[WideToUtf8(key)];
    value = Utf8ToWide(JsonReadString(member));
    return true;
  } catch (const std::exception&) {
    WriteLog("GetConfigByName by string type json parse error.");
    return false;
  }
}

bool JsonConfig::GetShortcuts(std::list<ShortcutItem>& items) {
  try {
    const Json::Value& document = root;
    const Json::Value list = document["shortcut"];
    Json::ArrayIndex count = list.size();
    for (Json::ArrayIndex i = 0; i < count; i++) {
      const Json::Value element = list[i];
      ShortcutItem item;
      item.id = Utf8ToWide(JsonReadString(element["id"]));
      item.location = Utf8ToWide(JsonReadString(element["location"]));
      item.icon = Utf8ToWide(JsonReadString(element["icon"]));
      item.name = Utf8ToWide(JsonReadString(element["name"]));
      items.push_back(item);
    }
    return true;
  } catch (const std::exception&) {
    WriteLog("GetShortcuts json parse error.");
    return false;
  }
}

bool JsonConfig::GetExecutes(std::list<ExecuteItem>& items) {
  try {
    const Json::Value& document = root;
    const Json::Value list = document["execute"];
    Json::ArrayIndex count = list.size();
    for (Json::ArrayIndex i = 0; i < count; i++) {
      const Json::Value element = list[i];
      ExecuteItem item;
      item.id = Utf8ToWide(JsonReadString(element["id"]));
      item.location = Utf8ToWide(JsonReadString(element["location"]));
      item.param = Utf8ToWide(JsonReadString(element["param"]));
      item.stage = JsonReadInt(element["stage"]);
      items.push_back(item);
    }
    return true;
  } catch (const std::exception&) {
    WriteLog("GetExecutes json parse error. ");
    return false;
  }
}

bool JsonConfig::GetPackageInfo(const std::wstring& key, PackageVersion& package) {
  const Json::Value& document = root;
  const Json::Value member = document[WideToUtf8(key)];
  package.packageName = Utf8ToWide(JsonReadString(member["packagename"]));
  package.version = Utf8ToWide(JsonReadString(member["version"]));
  return true;
}

bool ReadUpdateConfig(const std::wstring& path, UpdateConfig& config) {
  if (!FileExists(path)) return false;
  JsonConfig json;
  if (!json.Load(path)) return false;
  json.GetConfigByName(L"updateurl", config.updateUrl);
  try {
    json.GetPackageInfo(L"updateupdate", config.updater);
    json.GetPackageInfo(L"updateravlo", config.main);
    json.GetPackageInfo(L"updateravlodelta", config.delta);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// ---- The updater's writing operations ----

bool JsonConfig::SetString(const std::wstring& key, const std::wstring& value) {
  if (key.empty()) return true;
  // A null root becomes an object; any other kind of root throws.
  root[WideToUtf8(key)] = Json::Value(WideToUtf8(value));
  return true;
}

bool JsonConfig::SetPackageVersion(const std::wstring& key, const std::wstring& value) {
  if (key.empty()) return true;
  const std::string name = WideToUtf8(key);
  const Json::Value& document = root;
  Json::Value package = document[name];  // null when missing; throws on a root of another kind
  package["version"] = Json::Value(WideToUtf8(value));  // throws on a member of another kind
  root[name] = package;
  return true;
}

bool JsonConfig::Save(const std::wstring& givenPath) {
  // A path already kept is never replaced.
  if (path.empty() && path != givenPath) path = givenPath;
  if (path.empty()) return false;
  // A file that is there but did not load is not replaced by the few
  // members set since.
  if (existingNotLoaded) {
    WriteLog("update config file error during updating.");
    return false;
  }
  Json::StyledWriter writer;
  const std::string text = writer.write(root);
  // The text must read back, with every member: a file that loaded never
  // becomes one that does not, nor loses members (a key holding a NUL, for
  // one, would). Strings that are not UTF-8 are kept as the writer
  // re-encodes them.
  Json::Reader check(Json::Features::all());
  Json::Value reread;
  if (!JsonParseText(check, text, reread) || !ReadsBackAsWritten(root, reread)) {
    WriteLog("update config file error during updating.");
    return false;
  }
  return ReplaceCrLfTextFile(path, text);
}

bool JsonConfig::GetPhoneNumber(std::string& phone) {
  // "ui" and "auth" are looked into only when they are objects; anything
  // else there counts as a missing key.
  const Json::Value none;
  const Json::Value& document = root;
  const Json::Value& ui = document.isObject() ? document["ui"] : none;
  const Json::Value& auth = ui.isObject() ? ui["auth"] : none;
  const Json::Value& number = auth.isObject() ? auth["phoneNumber"] : none;
  try {
    phone = JsonReadString(number);
    return true;
  } catch (const std::exception&) {
    WriteLog("GetExecutes json parse error. ");
    return false;
  }
}
