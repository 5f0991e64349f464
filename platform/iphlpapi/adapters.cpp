/*
 * Answers GetAdaptersInfo by filling a caller's buffer with one IP_ADAPTER_INFO per network
 * adapter. Adapters come from the machine settings' adapter list when one is set; otherwise they
 * come from the host's interfaces through getifaddrs. Both sources yield Adapter records, which
 * are then copied into one contiguous array linked through Next. A buffer that is missing or too
 * small gets back only the needed size, so callers call twice.
 */
#include "win32_network.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "machine.h"
#include "win32_error.h"

namespace {

struct Adapter {
  std::string name;
  std::string description;
  std::vector<uint8_t> mac;
  UINT type = MIB_IF_TYPE_ETHERNET;
  DWORD index = 0;
  std::string ip = "0.0.0.0";
  std::string mask = "0.0.0.0";
};

std::vector<Adapter> AdaptersOfSettings(const std::vector<win32::AdapterSetting>& settings) {
  std::vector<Adapter> list;
  for (size_t i = 0; i < settings.size(); ++i) {
    Adapter a;
    a.index = static_cast<DWORD>(i + 1);
    a.type = static_cast<UINT>(settings[i].type);
    a.mac = settings[i].mac;
    a.name = settings[i].name.empty() ? "adapter" + std::to_string(i + 1) : settings[i].name;
    a.description = a.name;
    list.push_back(a);
  }
  return list;
}

bool IsWireless(const std::string& interfaceName) {
  struct stat st;
  // An interface counts as wireless when its sysfs directory has a "wireless" entry.
  return ::stat(("/sys/class/net/" + interfaceName + "/wireless").c_str(), &st) == 0;
}

std::string Dotted(const struct sockaddr* address) {
  char text[INET_ADDRSTRLEN] = "0.0.0.0";
  if (address && address->sa_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const struct sockaddr_in*>(address)->sin_addr, text, sizeof text);
  }
  return text;
}

// The host's interfaces with a hardware address, loopback left out.
std::vector<Adapter> HostAdapters() {
  std::vector<Adapter> list;
  struct ifaddrs* all = nullptr;
  if (::getifaddrs(&all) != 0) return list;
  std::map<std::string, size_t> byName;
  for (struct ifaddrs* i = all; i; i = i->ifa_next) {
    if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK)) continue;
    if (i->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* link = reinterpret_cast<const struct sockaddr_ll*>(i->ifa_addr);
    Adapter a;
    a.name = i->ifa_name;
    a.description = i->ifa_name;
    a.index = static_cast<DWORD>(link->sll_ifindex);
    // The hardware address is cut to 8 bytes.
    a.mac.assign(link->sll_addr, link->sll_addr + (link->sll_halen < 8 ? link->sll_halen : 8));
    if (IsWireless(a.name)) a.type = IF_TYPE_IEEE80211;
    else if (link->sll_hatype == ARPHRD_ETHER) a.type = MIB_IF_TYPE_ETHERNET;
    else if (link->sll_hatype == ARPHRD_PPP) a.type = MIB_IF_TYPE_PPP;
    else a.type = MIB_IF_TYPE_OTHER;
    // If a name repeats, the map points at the latest entry.
    byName[a.name] = list.size();
    list.push_back(a);
  }
  for (struct ifaddrs* i = all; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    auto it = byName.find(i->ifa_name);
    if (it == byName.end() || list[it->second].ip != "0.0.0.0") continue;
    list[it->second].ip = Dotted(i->ifa_addr);
    list[it->second].mask = Dotted(i->ifa_netmask);
  }
  ::freeifaddrs(all);
  return list;
}

void CopyText(char* out, size_t capacity, const std::string& text) {
  // snprintf truncates to capacity - 1 characters and always ends the text with a NUL.
  std::snprintf(out, capacity, "%s", text.c_str());
}

}  // namespace

DWORD GetAdaptersInfo(PIP_ADAPTER_INFO adapterInfo, PULONG size) {
  if (!size) return ERROR_INVALID_PARAMETER;
  const win32::MachineSettings settings = win32::CurrentMachineSettings();
  const std::vector<Adapter> adapters =
      settings.adapters ? AdaptersOfSettings(*settings.adapters) : HostAdapters();
  // When there are no adapters, *size is left untouched.
  if (adapters.empty()) return ERROR_NO_DATA;

  // For example, 3 adapters need 3 * sizeof(IP_ADAPTER_INFO) bytes.
  const ULONG needed = static_cast<ULONG>(adapters.size() * sizeof(IP_ADAPTER_INFO));
  if (!adapterInfo || *size < needed) {
    *size = needed;
    return ERROR_BUFFER_OVERFLOW;
  }
  std::memset(adapterInfo, 0, needed);
  for (size_t i = 0; i < adapters.size(); ++i) {
    const Adapter& a = adapters[i];
    IP_ADAPTER_INFO& out = adapterInfo[i];
    // Next points at the following element of the same buffer; the last one is null.
    out.Next = i + 1 < adapters.size() ? &adapterInfo[i + 1] : nullptr;
    out.ComboIndex = a.index;
    CopyText(out.AdapterName, sizeof out.AdapterName, a.name);
    CopyText(out.Description, sizeof out.Description, a.description);
    out.AddressLength = static_cast<UINT>(a.mac.size() < MAX_ADAPTER_ADDRESS_LENGTH ? a.mac.size()
                                                                                    : MAX_ADAPTER_ADDRESS_LENGTH);
    if (out.AddressLength > 0) std::memcpy(out.Address, a.mac.data(), out.AddressLength);  // none: no MAC
    out.Index = a.index;
    out.Type = a.type;
    CopyText(out.IpAddressList.IpAddress.String, sizeof out.IpAddressList.IpAddress.String, a.ip);
    CopyText(out.IpAddressList.IpMask.String, sizeof out.IpAddressList.IpMask.String, a.mask);
  }
  return ERROR_SUCCESS;
}
