#include "TextFileWriter.h"

#include <windows.h>

#include "SystemUtils.h"

bool WriteCrLfTextFile(const std::wstring& path, const std::string& text) {
  if (path.empty()) return false;
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) bytes += '\r';
    bytes += text[i];
  }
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
  return true;
}
