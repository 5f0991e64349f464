// A registry key object: one root key and at most one open key below it,
// through which both programs reach the product's Uninstall entry.
//
// Sub-key paths may use "\" or "/" and may end with a separator. A relative
// path is taken below the open key when one is open, otherwise below the
// root; a path that begins with "\" is always taken below the root. The view
// bits of the access mask (KEY_WOW64_64KEY, KEY_WOW64_32KEY) go into every
// open, create and delete; without them a 32-bit program works in the 32-bit
// view. Values are written by the caller with RegSetValueExW on GetKey().
//
// Nothing here throws on a registry failure: results are bool, a null HKEY
// or an empty string.
#pragma once

#include <windows.h>

#include <string>

// What QueryValueType reports. Note the order: REG_DWORD (type 4) is kind 3
// and REG_BINARY (type 3) is kind 4.
enum RegValueKind {
  RegValueKindOther = 0,  // any other type, or no value
  RegValueKindString = 1,        // REG_SZ
  RegValueKindExpandString = 2,  // REG_EXPAND_SZ
  RegValueKindDword = 3,         // REG_DWORD
  RegValueKindBinary = 4,        // REG_BINARY
};

class RegistryKey {
 public:
  // Bytes of the buffer QueryStringValue reads into.
  static const DWORD ValueBufferBytes = 0x4000;

  // The object owns `key` (may be null) with its path below `root`.
  RegistryKey(HKEY root, HKEY key, const std::wstring& path, REGSAM access, bool noFlush);
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Turns "/" into "\" and drops one trailing "\"; true when the path is
  // relative (does not begin with "\"). An empty path is relative; a lone
  // separator becomes empty and counts as the root.
  static bool NormalizeSubKeyPath(std::wstring& path);

  // Opens the path for reading (READ_CONTROL | KEY_ENUMERATE_SUB_KEYS |
  // KEY_QUERY_VALUE) and hands the handle to the caller, who closes it with
  // RegCloseKey; null when it does not open. The object is unchanged.
  HKEY OpenSubKey(const std::wstring& path);

  // Makes the path the open key, asking for KEY_READ, then READ_CONTROL |
  // KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, then KEY_QUERY_VALUE; when only
  // a lesser mask opens, the access field takes it. False, with nothing
  // changed, when none opens.
  bool OpenForRead(const std::wstring& path);

  // Creates (or opens) the path with the access mask, creating missing keys
  // along it, and makes it the open key. False, with nothing changed, on
  // failure.
  bool CreateKey(const std::wstring& path);

  // Deletes the key and everything below it; true when the key itself was
  // deleted. An empty path (or a lone separator) deletes nothing: false.
  bool DeleteKey(const std::wstring& path);

  // Closes the open key (flushing it first unless noFlush); nothing when no
  // key is open.
  void Close();

  // Closes the open key, then takes `key` with its path as the open key.
  void Attach(HKEY key, const std::wstring& path);

  // Kind and size in bytes of a value of the open key; true when the value
  // exists. kind and size are 0 when it does not.
  bool QueryValueType(const std::wstring& name, RegValueKind& kind, DWORD& size);

  // The text of a REG_SZ value of the open key; empty for a missing value,
  // another type (REG_EXPAND_SZ too), no open key, or a value larger than
  // the read buffer (ValueBufferBytes).
  std::wstring QueryStringValue(const std::wstring& name);

  HKEY GetRoot() const { return root_; }
  HKEY GetKey() const { return key_; }
  const std::wstring& GetPath() const { return path_; }
  REGSAM GetAccess() const { return access_; }
  bool GetNoFlush() const { return noFlush_; }

 private:
  // The key a path is resolved against.
  HKEY BaseKey(bool relative) const { return relative && key_ ? key_ : root_; }
  // Path of a key opened at `path` from the base of `relative`.
  std::wstring JoinedPath(bool relative, const std::wstring& path) const;
  // DeleteKey on a normalised path, or on a raw sub-key name.
  bool DeleteTree(std::wstring path, bool normalize);

  HKEY root_;
  HKEY key_;
  std::wstring path_;
  REGSAM access_;
  bool noFlush_;
};
