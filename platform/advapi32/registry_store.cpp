/*
 * Keeps the emulated registry as one JSON file. A Session takes the flock on the lock file, Load
 * parses the file into a Tree (or seeds a fresh one), and Commit serialises the tree to a
 * per-process temporary file that rename puts in place of the store. Each Key holds values in
 * creation order and sub-keys sorted by case-folded name. Ids come from Tree::nextId, and lookups
 * by id walk the tree depth-first from a root.
 */
#include "registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <exception>
#include <fstream>
#include <sstream>

#include <json/json.h>

#include "host_text.h"
#include "machine.h"
#include "win32_error.h"

namespace win32 {
namespace registry {

namespace {

const char kStoreFile[] = "registry.json";
const char kLockFile[] = "registry.lock";

// Case folding goes character by character with std::towupper, so "a" and "A" compare equal.
wchar_t Fold(wchar_t c) { return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))); }

// This ordering agrees with NamesEqual: for example "abc" sorts before "ABD" because C < D after
// folding.
bool NameLess(const std::wstring& a, const std::wstring& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](wchar_t x, wchar_t y) { return Fold(x) < Fold(y); });
}

// ---------------------------------------------------------------------------
// JSON form of the tree.

std::string Hex(const std::vector<uint8_t>& bytes) {
  // Each byte becomes two lowercase digits, for example 0x3f becomes "3f"; empty data gives "".
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

bool FromHex(const std::string& text, std::vector<uint8_t>* bytes) {
  // An odd length cannot be whole bytes. Digits of either case are accepted, and on false the
  // bytes before the bad pair stay in *bytes.
  if (text.size() % 2 != 0) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes->push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

Json::Value KeyToJson(const Key& key) {
  Json::Value out(Json::objectValue);
  out["id"] = Json::UInt64(key.id);
  out["name"] = HostUtf8(key.name);
  out["time"] = Json::UInt64(key.lastWrite);
  // "allowed" is written only when it is limited; KeyFromJson restores 0xFFFFFFFF when the member
  // is absent.
  if (key.allowed != 0xFFFFFFFFu) out["allowed"] = Json::UInt(key.allowed);
  Json::Value values(Json::arrayValue);
  for (const auto& v : key.values) {
    Json::Value jv(Json::objectValue);
    jv["name"] = HostUtf8(v.name);
    jv["type"] = Json::UInt(v.type);
    jv["data"] = Hex(v.data);
    values.append(jv);
  }
  out["values"] = values;
  Json::Value keys(Json::arrayValue);
  for (const auto& sub : key.subkeys) keys.append(KeyToJson(*sub));
  out["keys"] = keys;
  return out;
}

// A list member: an array, or absent.
bool IsList(const Json::Value& value) { return value.isArray() || value.isNull(); }

// One key and its sub-keys; false when the JSON lacks the store's shape: an
// object with an id and a name, values and sub-keys in lists, each value an
// object, no key deeper than kMaxKeyDepth.
bool KeyFromJson(const Json::Value& in, Key* key, int depth) {
  // The root is read at depth 0, so keys down to depth kMaxKeyDepth are accepted and one deeper
  // fails the whole load.
  if (!in.isObject() || depth > kMaxKeyDepth) return false;
  if (!in["id"].isUInt64() || !in["name"].isString()) return false;
  if (!IsList(in["values"]) || !IsList(in["keys"])) return false;
  key->id = in["id"].asUInt64();
  key->name = WideFromHostUtf8(in["name"].asString());
  // "time" and "allowed" are optional, unlike id and name.
  key->lastWrite = in["time"].isUInt64() ? in["time"].asUInt64() : 0;
  key->allowed = in["allowed"].isUInt() ? in["allowed"].asUInt() : 0xFFFFFFFFu;
  for (const auto& jv : in["values"]) {
    Value v;
    if (!jv.isObject()) return false;
    if (!jv["name"].isString() || !jv["type"].isUInt() || !jv["data"].isString()) return false;
    v.name = WideFromHostUtf8(jv["name"].asString());
    v.type = jv["type"].asUInt();
    if (!FromHex(jv["data"].asString(), &v.data)) return false;
    key->values.push_back(std::move(v));
  }
  for (const auto& jk : in["keys"]) {
    auto sub = std::make_unique<Key>();
    if (!KeyFromJson(jk, sub.get(), depth + 1)) return false;
    // AddSubkey puts each sub-key in its sorted place, so the order of the file's "keys" list does
    // not matter.
    key->AddSubkey(std::move(sub));
  }
  return true;
}

// A fresh machine has the keys every Windows has that our programs expect.
void SeedTree(Tree* tree) {
  tree->nextId = 1;
  tree->localMachine = Key();
  // The roots take ids 1 and 2, so the seeded keys start at 3.
  tree->localMachine.id = tree->nextId++;
  tree->currentUser = Key();
  tree->currentUser.id = tree->nextId++;
  auto add = [tree](Key* base, const std::vector<std::wstring>& path) {
    for (const auto& name : path) {
      // An existing name is reused, so the second path shares the SOFTWARE key that the first one
      // made and only adds WOW6432Node below it.
      Key* next = base->FindSubkey(name);
      if (!next) {
        auto key = tree->NewKey(name);
        // Seeded keys carry time 0 instead of the current time.
        key->lastWrite = 0;
        next = base->AddSubkey(std::move(key));
      }
      base = next;
    }
  };
  add(&tree->localMachine, {L"SOFTWARE", L"Microsoft", L"Windows", L"CurrentVersion", L"Uninstall"});
  add(&tree->localMachine,
      {L"SOFTWARE", L"WOW6432Node", L"Microsoft", L"Windows", L"CurrentVersion", L"Uninstall"});
  add(&tree->currentUser, {L"Software", L"Microsoft", L"Windows NT", L"CurrentVersion", L"AppCompatFlags",
                           L"Compatibility Assistant", L"Persisted"});
}

// A failure here, including an existing directory, is ignored; if the directory is missing, the
// lock file's open fails next.
void MakeDirectory(const std::string& path) { ::mkdir(path.c_str(), 0755); }

// Depth-first. Returns the depth at which the id is found, or -1 when it is absent from this
// subtree.
int DepthIn(const Key& key, uint64_t id, int depth) {
  if (key.id == id) return depth;
  for (const auto& sub : key.subkeys) {
    int found = DepthIn(*sub, id, depth + 1);
    if (found >= 0) return found;
  }
  return -1;
}

// Only descendants are searched, not key itself; *parent is set only when a match is found.
Key* FindIn(Key& key, uint64_t id, Key** parent) {
  for (auto& sub : key.subkeys) {
    if (sub->id == id) {
      if (parent) *parent = &key;
      return sub.get();
    }
    if (Key* found = FindIn(*sub, id, parent)) return found;
  }
  return nullptr;
}

}  // namespace

bool NamesEqual(const std::wstring& a, const std::wstring& b) {
  // Different lengths never match, so the loop compares equal-length names.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

uint64_t FileTimeNow() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  const uint64_t epochDifference = 116444736000000000ull;  // 1601 -> 1970 in 100 ns
  return epochDifference + static_cast<uint64_t>(now.tv_sec) * 10000000ull +
         static_cast<uint64_t>(now.tv_nsec) / 100;
}

// ---------------------------------------------------------------------------
// Key and Tree.

Key* Key::FindSubkey(const std::wstring& name) const {
  for (const auto& sub : subkeys) {
    if (NamesEqual(sub->name, name)) return sub.get();
  }
  return nullptr;
}

Value* Key::FindValue(const std::wstring& name) {
  for (auto& v : values) {
    if (NamesEqual(v.name, name)) return &v;
  }
  return nullptr;
}

// upper_bound puts a name that folds equal to an existing one after it; no check is made for such
// a name.
Key* Key::AddSubkey(std::unique_ptr<Key> key) {
  auto place = std::upper_bound(subkeys.begin(), subkeys.end(), key,
                                [](const std::unique_ptr<Key>& a, const std::unique_ptr<Key>& b) {
                                  return NameLess(a->name, b->name);
                                });
  return (*subkeys.insert(place, std::move(key))).get();
}

void Key::RemoveSubkey(const Key* key) {
  // Comparison is by address. Erasing the unique_ptr destroys the whole subtree, so pointers into
  // it must not be used afterwards.
  subkeys.erase(std::remove_if(subkeys.begin(), subkeys.end(),
                               [key](const std::unique_ptr<Key>& k) { return k.get() == key; }),
                subkeys.end());
}

Key* Tree::FindById(Root root, uint64_t id) {
  Key& top = RootKey(root);
  // FindIn skips the key it starts from, so the root is checked here.
  if (top.id == id) return &top;
  return FindIn(top, id, nullptr);
}

Key* Tree::ParentOf(Root root, uint64_t id) {
  Key* parent = nullptr;
  // For the root or a missing id, FindIn never sets parent, so the result is null.
  FindIn(RootKey(root), id, &parent);
  return parent;
}

int Tree::DepthOf(Root root, uint64_t id) { return DepthIn(RootKey(root), id, 0); }

std::unique_ptr<Key> Tree::NewKey(const std::wstring& name) {
  auto key = std::make_unique<Key>();
  key->id = nextId++;
  key->name = name;
  key->lastWrite = FileTimeNow();
  return key;
}

// ---------------------------------------------------------------------------
// Session.

Session::Session(bool write) : write_(write), directory_(MachinePath("registry")) {
  // The lock file lives beside the store file and is created on first use.
  MakeDirectory(directory_);
  const std::string lockPath = directory_ + "/" + kLockFile;
  lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lockFd_ < 0) return;
  int rc;
  // flock is retried when a signal interrupts it; writers take the lock exclusive and readers take
  // it shared.
  do {
    rc = ::flock(lockFd_, write ? LOCK_EX : LOCK_SH);
  } while (rc != 0 && errno == EINTR);
  // Without the lock, lockFd_ is -1, and then Load returns ERROR_CANTOPEN and Commit returns
  // ERROR_CANTWRITE.
  if (rc != 0) {
    ::close(lockFd_);
    lockFd_ = -1;
  }
}

Session::~Session() {
  if (lockFd_ >= 0) ::close(lockFd_);  // closing releases the lock
}

LONG Session::Load(Tree* tree) {
  if (lockFd_ < 0) return ERROR_CANTOPEN;
  const std::string path = directory_ + "/" + kStoreFile;
  std::ifstream in(path, std::ios::binary);
  // A missing file gives the seeded skeleton, which reaches disk only if a writing session commits
  // it.
  if (!in) {
    SeedTree(tree);
    return ERROR_SUCCESS;
  }
  try {
    Json::CharReaderBuilder builder;
    // Each key level nests two JSON levels (its object and the "keys" list);
    // the deepest key the store holds must still read back.
    builder["stackLimit"] = 2 * kMaxKeyDepth + 16;
    Json::Value root;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &root, &errors) || !root.isObject()) return ERROR_BADDB;
    // Without nextId, no new key could get an id that is unused in the store.
    if (!root["nextId"].isUInt64()) return ERROR_BADDB;
    tree->nextId = root["nextId"].asUInt64();
    // The roots are reset so the keys parsed below are not appended to earlier contents.
    tree->localMachine = Key();
    tree->currentUser = Key();
    if (!KeyFromJson(root["HKEY_LOCAL_MACHINE"], &tree->localMachine, 0) ||
        !KeyFromJson(root["HKEY_CURRENT_USER"], &tree->currentUser, 0)) {
      return ERROR_BADDB;
    }
  } catch (const std::exception&) {
    return ERROR_BADDB;  // a damaged hive: no call gets past it
  }
  return ERROR_SUCCESS;
}

LONG Session::Commit(const Tree& tree) {
  // A read-only session or one without the lock never writes.
  if (lockFd_ < 0 || !write_) return ERROR_CANTWRITE;
  Json::Value root(Json::objectValue);
  root["format"] = 1;
  root["nextId"] = Json::UInt64(tree.nextId);
  root["HKEY_LOCAL_MACHINE"] = KeyToJson(tree.localMachine);
  root["HKEY_CURRENT_USER"] = KeyToJson(tree.currentUser);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = " ";
  const std::string text = Json::writeString(writer, root) + "\n";

  const std::string path = directory_ + "/" + kStoreFile;
  // The temporary file sits in the store's directory, so rename replaces the store within one
  // filesystem.
  const std::string temp = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    // The flush is checked before the stream closes at the end of the block, and a failed write
    // removes the partial temporary file.
    if (!out) {
      ::unlink(temp.c_str());
      return ERROR_CANTWRITE;
    }
  }
  // rename swaps the file in one step, so readers see either the old store or the new one.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return ERROR_CANTWRITE;
  }
  return ERROR_SUCCESS;
}

}  // namespace registry
}  // namespace win32
