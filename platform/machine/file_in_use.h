// Files the machine's running processes hold as Windows holds them: the
// image of a running program and a loaded library cannot be deleted,
// replaced or written, and a process's current directory cannot be removed.
// "Running processes" are those of this machine (machine_processes.h), the
// calling process included. Files are compared by device and inode, so any
// name of a file (a link, another spelling) is the same file.
#pragma once

#include <string>

namespace win32 {

// Is the host file the executable image or a mapped library of a process of
// this machine? Only an ELF file can be either here, and only one that some
// other open file holds (where the kernel tells, through a write lease): any
// other file answers false without a look at the processes.
bool FileInUse(const std::string& hostPath);

// Is the host folder the current directory of a process of this machine?
bool FolderInUse(const std::string& hostPath);

}  // namespace win32
