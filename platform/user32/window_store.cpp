/*
 * Keeps a machine-wide store of top-level window records and one shared Z order in a directory, so
 * that processes can see each other's windows. Each public operation takes an exclusive flock on
 * the directory's lock file, reads the JSON it needs, changes it and writes it back through a
 * temporary file and a rename. A record carries the start time of the process that wrote it, so a
 * record whose process has ended, or whose id now belongs to a new process, counts as absent.
 * Prune drops such windows from the order and deletes their files. The order lists topmost windows
 * first, then the rest, and also holds the foreground handle.
 */
#include "window_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/un.h>
#include <unistd.h>

#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <exception>
#include <fstream>
#include <sstream>

#include "host_text.h"
#include "machine.h"
#include "win32_kernel.h"
#include "win32_window.h"

namespace win32 {
namespace window_store {

namespace {

std::string StoreDir() {
  std::string dir = MachinePath("windows");
  std::error_code ignored;
  // Errors are ignored; if the directory cannot be made, the lock file fails to open and reads
  // find nothing.
  std::filesystem::create_directories(dir, ignored);
  return dir;
}

// Holds the store's flock for one change or one consistent read.
class StoreLock {
 public:
  explicit StoreLock(const std::string& dir)
      : fd_(::open((dir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ >= 0) {
      // The wait is retried only when a signal interrupts it; if open or flock fails otherwise,
      // the operation goes on without the lock.
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~StoreLock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  int fd_;
};

std::string HandleText(HWND hwnd) {
  char text[32];
  // Lowercase hex with no prefix, e.g. handle 0x1a2b gives "1a2b" and the file w-1a2b.json;
  // HandleFromText parses it back, and text that is not hex gives a null handle.
  std::snprintf(text, sizeof text, "%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
  return text;
}

HWND HandleFromText(const std::string& text) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(text.c_str(), nullptr, 16)));
}

std::string RecordPath(const std::string& dir, HWND hwnd) {
  return dir + "/w-" + HandleText(hwnd) + ".json";
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Readers never see half a file: write beside it, then rename over it.
void WriteAtomically(const std::string& path, const std::string& content) {
  // Each thread writes its own temporary file, so two threads never write into the same one.
  std::string temp = path + ".tmp" + std::to_string(GetCurrentThreadId());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << content;
    // On a failed write the target file keeps its old content.
    if (!out) return;
  }
  std::rename(temp.c_str(), path.c_str());
}

bool ParseJson(const std::string& text, Json::Value* root) {
  if (text.empty()) return false;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  // The error text is dropped; only success or failure is returned.
  return reader->parse(text.data(), text.data() + text.size(), root, &errors);
}

std::string WriteJson(const Json::Value& root) {
  Json::StreamWriterBuilder builder;
  // No indentation puts the whole document on one line.
  builder["indentation"] = "";
  return Json::writeString(builder, root);
}

// A record with its process's identity, for the liveness test.
struct StoredRecord {
  WindowRecord record;
  // Start time of the writing process, 0 when it could not be read; a record with 0 is never live.
  unsigned long long start = 0;
};

std::optional<StoredRecord> ReadRecordOrThrow(const std::string& dir, HWND hwnd) {
  Json::Value root;
  if (!ParseJson(ReadWhole(RecordPath(dir, hwnd)), &root) || !root.isObject()) return std::nullopt;
  StoredRecord stored;
  WindowRecord& r = stored.record;
  r.hwnd = hwnd;
  r.processId = root["pid"].asUInt();
  r.threadId = root["tid"].asUInt();
  // Read back from the decimal string that Publish writes.
  stored.start = std::strtoull(root["start"].asString().c_str(), nullptr, 10);
  r.className = WideFromHostUtf8(root["class"].asString());
  r.title = WideFromHostUtf8(root["title"].asString());
  r.style = root["style"].asUInt();
  r.exStyle = root["exStyle"].asUInt();
  const Json::Value& rect = root["rect"];
  // The rectangle keeps its default unless exactly four values are stored.
  if (rect.isArray() && rect.size() == 4) {
    r.rect = {rect[0].asInt(), rect[1].asInt(), rect[2].asInt(), rect[3].asInt()};
  }
  for (const Json::Value& prop : root["props"]) {
    if (!prop.isArray() || prop.size() != 2) continue;
    r.props.emplace_back(WideFromHostUtf8(prop[0].asString()),
                         reinterpret_cast<HANDLE>(static_cast<intptr_t>(prop[1].asInt64())));
  }
  return stored;
}

std::optional<StoredRecord> ReadRecord(const std::string& dir, HWND hwnd) {
  // A record the reader gives up on, or one with a member of another type,
  // counts as no record.
  try {
    return ReadRecordOrThrow(dir, hwnd);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool IsLive(const StoredRecord& stored) {
  // A reused process id has a different start time, so the old record fails this test.
  return stored.start != 0 && ProcessStartTime(stored.record.processId) == stored.start;
}

struct ZEntry {
  HWND hwnd;
  bool topmost;
};

struct ZState {
  std::vector<ZEntry> order;  // top first
  HWND foreground = nullptr;
};

ZState ReadZ(const std::string& dir) {
  ZState z;
  Json::Value root;
  // A file the reader gives up on, or with a member of another type, counts
  // as no order.
  try {
    if (!ParseJson(ReadWhole(dir + "/zorder.json"), &root) || !root.isObject()) return z;
    for (const Json::Value& entry : root["order"]) {
      // Entries that are not [handle text, topmost flag] pairs are skipped.
      if (!entry.isArray() || entry.size() != 2) continue;
      z.order.push_back({HandleFromText(entry[0].asString()), entry[1].asBool()});
    }
    z.foreground = HandleFromText(root["foreground"].asString());
  } catch (const std::exception&) {
    // A throw discards the whole state, including entries already read and the foreground handle.
    return ZState{};
  }
  return z;
}

void WriteZ(const std::string& dir, const ZState& z) {
  Json::Value root(Json::objectValue);
  Json::Value order(Json::arrayValue);
  for (const ZEntry& e : z.order) {
    Json::Value entry(Json::arrayValue);
    entry.append(HandleText(e.hwnd));
    entry.append(e.topmost);
    order.append(entry);
  }
  root["order"] = order;
  root["foreground"] = HandleText(z.foreground);
  WriteAtomically(dir + "/zorder.json", WriteJson(root));
}

// Drops the windows of ended processes (records and places); true when
// something changed.
bool Prune(const std::string& dir, ZState* z) {
  bool changed = false;
  std::vector<ZEntry> kept;
  for (const ZEntry& e : z->order) {
    // Each entry costs a file read, and an entry whose record is missing or unreadable is dropped
    // just like one whose process has ended.
    auto stored = ReadRecord(dir, e.hwnd);
    if (stored && IsLive(*stored)) {
      kept.push_back(e);
      continue;
    }
    std::remove(RecordPath(dir, e.hwnd).c_str());
    if (z->foreground == e.hwnd) z->foreground = nullptr;
    changed = true;
  }
  z->order.swap(kept);
  return changed;
}

// Index where a window of the band goes on top of it.
size_t TopOfBand(const ZState& z, bool topmost) {
  // Relies on topmost entries coming first: for order [T, T, N] a non-topmost window goes at index
  // 2, and a topmost one goes at 0.
  if (topmost) return 0;
  size_t i = 0;
  while (i < z.order.size() && z.order[i].topmost) ++i;
  return i;
}

unsigned long long OwnStartTime() {
  // Read once per process and reused for every record it publishes.
  static const unsigned long long start = ProcessStartTime(GetCurrentProcessId());
  return start;
}

}  // namespace

unsigned long long ProcessStartTime(DWORD processId) {
  std::string stat = ReadWhole("/proc/" + std::to_string(processId) + "/stat");
  // The name in field 2 is in parentheses and may itself hold spaces or ')', so parsing starts
  // after the last ')'.
  size_t paren = stat.rfind(')');
  if (paren == std::string::npos) return 0;
  std::istringstream fields(stat.substr(paren + 1));
  std::string field;
  // Fields after the name start with the state (field 3); the start time is field 22.
  for (int i = 3; i <= 22; ++i) {
    // After the loop, field holds token 20 after the name, which is field 22.
    if (!(fields >> field)) return 0;
  }
  // A zombie has ended for every purpose here.
  std::istringstream state(stat.substr(paren + 1));
  std::string s;
  state >> s;
  if (s == "Z" || s == "X") return 0;
  return std::strtoull(field.c_str(), nullptr, 10);
}

void Publish(const WindowRecord& r) {
  std::string dir = StoreDir();
  StoreLock lock(dir);
  Json::Value root(Json::objectValue);
  root["hwnd"] = HandleText(r.hwnd);
  root["pid"] = r.processId;
  root["tid"] = r.threadId;
  // The start time is always this process's own, whatever processId the record names.
  root["start"] = std::to_string(OwnStartTime());
  root["class"] = HostUtf8(r.className);
  root["title"] = HostUtf8(r.title);
  root["style"] = r.style;
  root["exStyle"] = r.exStyle;
  Json::Value rect(Json::arrayValue);
  rect.append(r.rect.left);
  rect.append(r.rect.top);
  rect.append(r.rect.right);
  rect.append(r.rect.bottom);
  root["rect"] = rect;
  Json::Value props(Json::arrayValue);
  for (const auto& prop : r.props) {
    Json::Value entry(Json::arrayValue);
    entry.append(HostUtf8(prop.first));
    entry.append(Json::Int64(reinterpret_cast<intptr_t>(prop.second)));
    props.append(entry);
  }
  root["props"] = props;
  WriteAtomically(RecordPath(dir, r.hwnd), WriteJson(root));

  ZState z = ReadZ(dir);
  bool known = std::any_of(z.order.begin(), z.order.end(),
                           [&](const ZEntry& e) { return e.hwnd == r.hwnd; });
  // A known window only gets its record rewritten and keeps its place in the order.
  if (known) return;
  Prune(dir, &z);
  bool topmost = (r.exStyle & WS_EX_TOPMOST) != 0;
  // A new window goes on top of its band, e.g. a non-topmost window added to [T, N1] lands at
  // index 1, above N1.
  z.order.insert(z.order.begin() + TopOfBand(z, topmost), ZEntry{r.hwnd, topmost});
  WriteZ(dir, z);
}

void Remove(HWND hwnd) {
  std::string dir = StoreDir();
  StoreLock lock(dir);
  std::remove(RecordPath(dir, hwnd).c_str());
  ZState z = ReadZ(dir);
  auto it = std::remove_if(z.order.begin(), z.order.end(),
                           [&](const ZEntry& e) { return e.hwnd == hwnd; });
  // The order file is rewritten only if the window was in it or was the foreground.
  bool changed = it != z.order.end() || z.foreground == hwnd;
  z.order.erase(it, z.order.end());
  if (z.foreground == hwnd) z.foreground = nullptr;
  if (changed) WriteZ(dir, z);
}

std::optional<WindowRecord> Load(HWND hwnd) {
  std::string dir = StoreDir();
  StoreLock lock(dir);
  auto stored = ReadRecord(dir, hwnd);
  if (!stored || !IsLive(*stored)) return std::nullopt;
  return stored->record;
}

std::vector<HWND> ZOrder() {
  std::string dir = StoreDir();
  StoreLock lock(dir);
  ZState z = ReadZ(dir);
  // The pruned order is written back only when something was dropped.
  if (Prune(dir, &z)) WriteZ(dir, z);
  std::vector<HWND> order;
  for (const ZEntry& e : z.order) order.push_back(e.hwnd);
  return order;
}

bool Place(HWND hwnd, HWND insertAfter) {
  std::string dir = StoreDir();
  StoreLock lock(dir);
  ZState z = ReadZ(dir);
  auto it = std::find_if(z.order.begin(), z.order.end(),
                         [&](const ZEntry& e) { return e.hwnd == hwnd; });
  // A window missing from the order is left alone, and the result is false.
  if (it == z.order.end()) return false;
  ZEntry entry = *it;
  // The old index lets HWND_NOTOPMOST put a window that is not topmost back where it was.
  size_t index = static_cast<size_t>(it - z.order.begin());
  z.order.erase(it);
  if (insertAfter == HWND_TOPMOST) {
    entry.topmost = true;
    z.order.insert(z.order.begin(), entry);
  } else if (insertAfter == HWND_NOTOPMOST) {
    // Only a topmost window moves: to the top of the other windows.
    if (entry.topmost) {
      entry.topmost = false;
      z.order.insert(z.order.begin() + TopOfBand(z, false), entry);
    } else {
      z.order.insert(z.order.begin() + index, entry);
    }
  } else if (insertAfter == HWND_TOP) {
    z.order.insert(z.order.begin() + TopOfBand(z, entry.topmost), entry);
  } else if (insertAfter == HWND_BOTTOM) {
    // Going to the bottom always leaves the topmost band.
    entry.topmost = false;
    z.order.push_back(entry);
  } else {
    auto after = std::find_if(z.order.begin(), z.order.end(),
                              [&](const ZEntry& e) { return e.hwnd == insertAfter; });
    if (after == z.order.end()) {
      // An insertAfter handle that is not in the order is treated like HWND_TOP.
      z.order.insert(z.order.begin() + TopOfBand(z, entry.topmost), entry);
    } else {
      // The window joins the band of the one it follows, e.g. with [A topmost, B], placing C after
      // A gives [A, C, B] with C topmost.
      entry.topmost = after->topmost;
      z.order.insert(after + 1, entry);
    }
  }
  WriteZ(dir, z);
  // True when the window ends up in the topmost band.
  return entry.topmost;
}

void SetForeground(HWND hwnd) {
  std::string dir = StoreDir();
  StoreLock lock(dir);
  ZState z = ReadZ(dir);
  // The handle is stored without checking it against the order; Foreground tests liveness when it
  // reads it.
  z.foreground = hwnd;
  WriteZ(dir, z);
}

HWND Foreground() {
  std::string dir = StoreDir();
  StoreLock lock(dir);
  ZState z = ReadZ(dir);
  if (!z.foreground) return nullptr;
  auto stored = ReadRecord(dir, z.foreground);
  // A foreground window whose process has ended reads as null, but it stays in the file.
  return stored && IsLive(*stored) ? z.foreground : nullptr;
}

std::string SocketAddressOf(DWORD processId) {
  std::string path = StoreDir() + "/" + std::to_string(processId) + ".sock";
  // The path must fit in sun_path with room for its terminating NUL.
  if (path.size() < sizeof(sockaddr_un::sun_path)) return path;
  // Too long for a socket path: an abstract name made from the root.
  return std::string(1, '\0') + "ravlo-" +
         std::to_string(std::hash<std::string>()(MachineRoot())) + "-" +
         std::to_string(processId);
}

}  // namespace window_store
}  // namespace win32
