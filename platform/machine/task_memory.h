#pragma once
// The task allocator: memory one library hands out and another frees
// (CoTaskMemAlloc and the shell's item lists share it).

#include <cstddef>

namespace win32 {

void* TaskMemAlloc(std::size_t bytes);
void TaskMemFree(void* memory);

}  // namespace win32
