#include "TextFileWriter.h"

#include <windows.h>

#include "FileHelpers.h"
#include "SystemUtils.h"

namespace {

std::string WithCrLf(const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) bytes += '\r';
    bytes += text[i];
  }
  return bytes;
}

// Writes the bytes into a new or emptied file; flushed to the disk when
// asked. False on any failure.
bool WriteBytes(const std::wstring& path, const std::string& bytes, bool flush) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return false;
  HandleCloser closer(&file);
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD want = (DWORD)(bytes.size() - done > (1u << 30) ? (1u << 30) : bytes.size() - done);
    DWORD wrote = 0;
    if (!WriteFile(file, bytes.data() + done, want, &wrote, NULL) || wrote == 0) return false;
    done += wrote;
  }
  return !flush || FlushFileBuffers(file) != FALSE;
}

}  // namespace

bool WriteCrLfTextFile(const std::wstring& path, const std::string& text) {
  if (path.empty()) return false;
  return WriteBytes(path, WithCrLf(text), false);
}

bool ReplaceCrLfTextFile(const std::wstring& path, const std::string& text) {
  if (path.empty()) return false;
  // "<path>.tmp" passes MAX_PATH before the path does: then both are named
  // the extended-length way, so that every file that can be read is saved.
  const std::wstring target = path.size() + 4 >= MAX_PATH ? ExtendedLengthPath(path) : path;
  const std::wstring temporary = target + L".tmp";
  // A read-only file (or leftover) would refuse the write and the move for
  // good: the file is the program's own, so its attribute goes.
  ClearReadOnlyAttribute(temporary);
  bool replaced = WriteBytes(temporary, WithCrLf(text), true);
  if (replaced) {
    ClearReadOnlyAttribute(target);
    replaced = MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  }
  if (!replaced) DeleteFileW(temporary.c_str());
  return replaced;
}
