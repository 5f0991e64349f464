// Whether the machine is connected: machine.json's "network", else the host's interfaces.
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include "machine.h"
#include "win32_network.h"

BOOL InternetGetConnectedState(LPDWORD flags, DWORD) {
  const win32::MachineSettings settings = win32::CurrentMachineSettings();
  bool connected = false;
  if (settings.network) {
    connected = *settings.network;
  } else {
    struct ifaddrs* all = nullptr;
    if (::getifaddrs(&all) == 0) {
      for (struct ifaddrs* i = all; i && !connected; i = i->ifa_next) {
        if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP)) continue;
        const int family = i->ifa_addr->sa_family;
        connected = (family == AF_INET || family == AF_INET6) && (i->ifa_flags & IFF_RUNNING);
      }
      ::freeifaddrs(all);
    }
  }
  if (flags) *flags = connected ? INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED : INTERNET_CONNECTION_OFFLINE;
  return connected ? TRUE : FALSE;
}
