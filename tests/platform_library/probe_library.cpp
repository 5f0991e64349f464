// A tiny library for the loader tests. PROBE_VALUE tells the builds apart.

#define PROBE_EXPORT __attribute__((visibility("default")))

// Same C++ name as the Win32 layer's GetLastError. The layer keeps its own
// symbols hidden, so the call below must bind to this definition.
PROBE_EXPORT unsigned int GetLastError() { return 4242; }

extern "C" PROBE_EXPORT int ProbeValue() { return PROBE_VALUE; }

extern "C" PROBE_EXPORT unsigned int ProbeLastError() { return GetLastError(); }
