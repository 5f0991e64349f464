// The registry's persistent store: a tree of keys per root, kept as one JSON
// file under <machine root>/registry. Every access takes the store's lock
// file (flock: shared to read, exclusive to write), reads the current file,
// and a change is written to a temporary file that then replaces the store
// by rename. So each call sees the latest state and two processes never lose
// each other's writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "win32_types.h"

namespace win32 {
namespace registry {

enum class Root { LocalMachine, CurrentUser };

// How deep keys may lie below a root, as on Windows. The store holds no
// deeper key, so every tree it writes can be read back.
const int kMaxKeyDepth = 512;

struct Value {
  std::wstring name;  // "" is the default value
  DWORD type = 0;
  std::vector<uint8_t> data;
};

struct Key {
  uint64_t id = 0;              // unique in the store, never reused
  std::wstring name;            // as created
  uint64_t lastWrite = 0;       // FILETIME ticks
  DWORD allowed = 0xFFFFFFFFu;  // access rights this key grants
  std::vector<Value> values;    // in creation order
  std::vector<std::unique_ptr<Key>> subkeys;  // sorted by name, without case

  Key* FindSubkey(const std::wstring& name) const;
  Value* FindValue(const std::wstring& name);
  // Adds a sub-key in its sorted place.
  Key* AddSubkey(std::unique_ptr<Key> key);
  void RemoveSubkey(const Key* key);
};

struct Tree {
  uint64_t nextId = 1;
  Key localMachine;
  Key currentUser;

  Key& RootKey(Root root) { return root == Root::LocalMachine ? localMachine : currentUser; }
  // The key with this id below a root, or null (the key was deleted).
  Key* FindById(Root root, uint64_t id);
  // Parent of the key with this id, or null for the root or a missing key.
  Key* ParentOf(Root root, uint64_t id);
  // Levels of the key with this id below its root (0 for the root), or -1.
  int DepthOf(Root root, uint64_t id);
  std::unique_ptr<Key> NewKey(const std::wstring& name);
};

// Names compare without regard to case.
bool NamesEqual(const std::wstring& a, const std::wstring& b);
// Current time as FILETIME ticks (100 ns since 1601).
uint64_t FileTimeNow();

// One access to the store under its lock. Load() reads the current state
// (a fresh machine gets the usual skeleton of keys); Commit() writes it back.
class Session {
 public:
  explicit Session(bool write);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // ERROR_SUCCESS, or the error that keeps the store from being read:
  // ERROR_BADDB for a file that does not parse or lacks the store's shape
  // (such a file is never written over).
  LONG Load(Tree* tree);
  // ERROR_SUCCESS, or ERROR_CANTWRITE.
  LONG Commit(const Tree& tree);

 private:
  int lockFd_ = -1;
  bool write_;
  std::string directory_;
};

}  // namespace registry
}  // namespace win32
