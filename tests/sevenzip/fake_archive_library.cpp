// A library that looks like an archive library but lacks entry points:
// built with CreateObject only (FAKE_CREATE_OBJECT) or with no export at all.
#include <cstdint>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

#ifdef FAKE_CREATE_OBJECT
FAKE_EXPORT int32_t CreateObject(const void*, const void*, void** object) {
  if (object) *object = nullptr;
  return static_cast<int32_t>(0x80004005u);
}
#endif

FAKE_EXPORT int32_t FakeArchiveLibraryVersion() { return 1; }
