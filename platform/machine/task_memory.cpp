#include "task_memory.h"

#include <cstdlib>

namespace win32 {

void* TaskMemAlloc(std::size_t bytes) { return std::malloc(bytes ? bytes : 1); }

void TaskMemFree(void* memory) { std::free(memory); }

}  // namespace win32
