#include "win32_com.h"

#include "shell_link.h"
#include "task_memory.h"

namespace {

thread_local int comInitCount = 0;

}  // namespace

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(LPVOID, DWORD) { return ++comInitCount == 1 ? S_OK : S_FALSE; }

void CoUninitialize() {
  if (comInitCount > 0) --comInitCount;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsContext, REFIID iid, LPVOID* object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (comInitCount == 0) return CO_E_NOTINITIALIZED;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (clsid != CLSID_ShellLink || !(clsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  return win32::CreateShellLink(iid, object);
}

LPVOID CoTaskMemAlloc(SIZE_T bytes) { return win32::TaskMemAlloc(bytes); }

void CoTaskMemFree(LPVOID memory) { win32::TaskMemFree(memory); }
