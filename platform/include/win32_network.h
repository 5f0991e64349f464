// Network adapters and connectivity.
//
// GetAdaptersInfo lists the adapters of machine.json ("adapters") when the
// file lists them, else the host's interfaces other than loopback.
// InternetGetConnectedState follows machine.json ("network") when given, else
// whether an interface other than loopback is up.
#pragma once

#include "win32_types.h"

#define MAX_ADAPTER_NAME_LENGTH 256
#define MAX_ADAPTER_DESCRIPTION_LENGTH 128
#define MAX_ADAPTER_ADDRESS_LENGTH 8

// Adapter types (IP_ADAPTER_INFO::Type).
#define MIB_IF_TYPE_OTHER 1
#define MIB_IF_TYPE_ETHERNET 6
#define MIB_IF_TYPE_PPP 23
#define MIB_IF_TYPE_LOOPBACK 24
#define IF_TYPE_IEEE80211 71

struct IP_ADDRESS_STRING {
  char String[16];  // dotted IPv4 text
};
typedef IP_ADDRESS_STRING IP_MASK_STRING;

struct IP_ADDR_STRING {
  IP_ADDR_STRING* Next;
  IP_ADDRESS_STRING IpAddress;
  IP_MASK_STRING IpMask;
  DWORD Context;
};

// One adapter; the list is chained through Next inside the caller's buffer.
struct IP_ADAPTER_INFO {
  IP_ADAPTER_INFO* Next;
  DWORD ComboIndex;
  char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
  char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
  UINT AddressLength;
  BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD Index;
  UINT Type;
  UINT DhcpEnabled;
  IP_ADDR_STRING IpAddressList;
};
typedef IP_ADAPTER_INFO* PIP_ADAPTER_INFO;
typedef ULONG* PULONG;

// ERROR_SUCCESS; ERROR_BUFFER_OVERFLOW with *size set to the bytes needed
// when the buffer is missing or too small; ERROR_NO_DATA without adapters;
// ERROR_INVALID_PARAMETER without a size.
DWORD GetAdaptersInfo(PIP_ADAPTER_INFO adapterInfo, PULONG size);

// Connection flags of InternetGetConnectedState.
#define INTERNET_CONNECTION_MODEM 0x01u
#define INTERNET_CONNECTION_LAN 0x02u
#define INTERNET_CONNECTION_PROXY 0x04u
#define INTERNET_CONNECTION_OFFLINE 0x20u
#define INTERNET_CONNECTION_CONFIGURED 0x40u

// TRUE when connected; *flags (when given) says how.
BOOL InternetGetConnectedState(LPDWORD flags, DWORD reserved);
