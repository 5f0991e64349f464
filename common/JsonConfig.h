// A JSON configuration file held in memory (install.json, update.json,
// channel.json), with the readers the programs use and the records they
// fill. Keys enter as wide strings and are looked up as UTF-8; string values
// leave as wide strings. Values are read by the rules of JsonRead.h.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <list>
#include <string>

// One package of update.json: {"packagename": ..., "version": ...}.
struct PackageVersion {
  std::wstring packageName;
  std::wstring version;
};

// The readable part of update.json.
struct UpdateConfig {
  PackageVersion updater;  // "updateupdate"
  PackageVersion main;     // "updateravlo"
  PackageVersion delta;    // "updateravlodelta"
  std::wstring updateUrl;  // "updateurl": address of the package query
};

// One element of the "shortcut" list of install.json.
struct ShortcutItem {
  std::wstring id;        // "desktop" or "startupmenu"
  std::wstring location;  // folder path holding %DESKTOP% or %STARTUPMENU%
  std::wstring icon;
  std::wstring name;
};

// One element of the "execute" list of install.json.
struct ExecuteItem {
  std::wstring id;
  std::wstring location;
  std::wstring param;
  int32_t stage = 0;  // 1 run at install time, 2 when the installation is removed
};

class JsonConfig {
 public:
  JsonConfig();
  JsonConfig(const JsonConfig&) = delete;
  JsonConfig& operator=(const JsonConfig&) = delete;

  // Reads and parses the file (any "/" of the path becomes "\"); true when
  // the document parsed. A UTF-8 byte-order mark is skipped. Comments are
  // allowed, any value may be the root, and what follows the first complete
  // value is ignored. The path is kept even when the load fails.
  bool Load(const std::wstring& path);

  // The top-level member `key` as a string. A missing key reads as "" and is
  // added to the document as null. On a type error: log line, false, `value`
  // unchanged.
  bool GetConfigByName(const std::wstring& key, std::wstring& value);

  // Append one item per element of "shortcut" / "execute" (the list is not
  // cleared). On a type error: log line and false; items appended before the
  // error stay.
  bool GetShortcuts(std::list<ShortcutItem>& items);
  bool GetExecutes(std::list<ExecuteItem>& items);

  // "packagename" and "version" of the top-level member `key`; absent gives
  // empty strings. A type error is thrown on (Json::LogicError) with
  // `package` holding what was stored before it.
  bool GetPackageInfo(const std::wstring& key, PackageVersion& package);

  // The updater's operations on the same object.
  // SetString: the top-level member `key` becomes the string `value`. A null
  // root becomes an object; a root of another kind throws (Json::LogicError).
  // An empty key changes nothing. Always true.
  bool SetString(const std::wstring& key, const std::wstring& value);
  // SetPackageVersion: member "version" of the top-level object `key` becomes
  // the string `value`; its other members stay, a missing object is added.
  // A root or member that is neither an object nor null throws. An empty key
  // changes nothing. Always true.
  bool SetPackageVersion(const std::wstring& key, const std::wstring& value);
  // Save: writes the document (jsoncpp's StyledWriter, CR LF line ends, no
  // byte-order mark) to the kept path; `path` is used only when none is kept.
  // The new text goes to a file beside it, which then replaces the old one
  // in one step: false, with the old file as it was, when the file cannot be
  // written (no directory is made). After a Load that found the file but
  // could not read or parse it, and for a document whose text would not
  // read back or would lose members (a key holding a NUL), nothing is
  // written: log line, false. Strings that are not UTF-8 are saved as the
  // writer re-encodes them.
  bool Save(const std::wstring& path);
  // GetPhoneNumber: "ui" / "auth" / "phoneNumber" as text ("" when missing,
  // also when "ui" or "auth" is not an object). A "phoneNumber" that is not
  // readable as a string: log line, false, `phone` unchanged.
  bool GetPhoneNumber(std::string& phone);

  // The path given to the last Load, with backslashes; the parsed document.
  const std::wstring& GetPath() const { return path; }
  const Json::Value& GetRoot() const { return root; }

 private:
  std::wstring path;
  Json::Reader reader;
  Json::Value root;
  bool existingNotLoaded = false;  // the last Load found the file but could not take it
};

// Fills `config` from the update.json at `path`: false when the file is
// missing or does not parse, or when a package entry has a type error (the
// fields read before it keep their new values). A type error of
// "updateurl" is only logged.
bool ReadUpdateConfig(const std::wstring& path, UpdateConfig& config);
