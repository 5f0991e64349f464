// Processes: Toolhelp snapshots of the host's processes, OpenProcess,
// TerminateProcess and the exit code. A process handle is waitable with
// WaitForSingleObject (signalled once the process has ended) and closed with
// CloseHandle.
#pragma once

#include "win32_types.h"

#define TH32CS_SNAPHEAPLIST 0x00000001u
#define TH32CS_SNAPPROCESS 0x00000002u
#define TH32CS_SNAPTHREAD 0x00000004u
#define TH32CS_SNAPMODULE 0x00000008u

// One process of a snapshot. szExeFile is the file name of the process's
// executable ("ravlo.exe"), without its folder.
struct PROCESSENTRY32W {
  DWORD dwSize;  // set by the caller to sizeof(PROCESSENTRY32W)
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  WCHAR szExeFile[MAX_PATH];
};
typedef PROCESSENTRY32W* LPPROCESSENTRY32W;

// Access rights of OpenProcess.
#define PROCESS_TERMINATE 0x0001u
#define PROCESS_VM_READ 0x0010u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
#define SYNCHRONIZE 0x00100000u
#define PROCESS_ALL_ACCESS 0x001FFFFFu

// GetExitCodeProcess of a process that still runs.
#define STILL_ACTIVE 259u

// The running processes of this machine: the host's processes whose
// WIN32_MACHINE_ROOT is ours (none when we have none), and the calling
// process. Processes that have ended are left out. Only TH32CS_SNAPPROCESS
// is supported; the process id is ignored. INVALID_HANDLE_VALUE on failure.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
// FALSE with ERROR_BAD_LENGTH when entry->dwSize is not sizeof(PROCESSENTRY32W),
// with ERROR_NO_MORE_FILES after the last entry.
BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry);
BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry);

// NULL with ERROR_INVALID_PARAMETER when no such process exists, with
// ERROR_ACCESS_DENIED when PROCESS_TERMINATE is asked for a process that we
// may not signal.
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
// Kills the process (it ends at once, with exitCode as its exit code).
// FALSE with ERROR_ACCESS_DENIED when the handle lacks PROCESS_TERMINATE or
// the process cannot be signalled or has already ended.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
// STILL_ACTIVE while the process runs. The exit code of an ended process is
// known for children of this process; for others it reads 0.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
DWORD GetProcessId(HANDLE process);
