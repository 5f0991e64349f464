/*
 * Tests the adapter list and connection state reported through the Windows calls, driven by the
 * machine JSON each test writes. GetAdaptersInfo is called first with a small or null buffer to
 * learn the needed size, then with a buffer of that size, and the returned list is walked through
 * Next; one test writes no JSON and checks the host's real interfaces.
 */
#include <cstdlib>
#include <memory>
#include <string>

#include "machine_root.h"
#include "windows.h"

namespace {

class NetworkTest : public testsupport::MachineRootTest {};

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

TEST_F(NetworkTest, AdaptersOfMachineJsonInTheirOrderAfterABufferOverflow) {
  WriteMachineJson(R"({"adapters": [{"type": 71, "mac": "02-11-22-33-44-55", "name": "wlan0"},
                                    {"type": 6, "mac": "00-1A-2B-3C-4D-5E"}]})");
  // 648 bytes must be too small for the two adapters below, so the first call reports overflow and
  // writes the needed size back into size.
  ULONG size = 648;
  std::unique_ptr<void, FreeDeleter> small(std::malloc(size));
  ASSERT_EQ(GetAdaptersInfo(static_cast<PIP_ADAPTER_INFO>(small.get()), &size),
            static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  // The needed size must cover one full entry per adapter in the JSON, here two.
  ASSERT_GE(size, 2 * sizeof(IP_ADAPTER_INFO));

  std::unique_ptr<void, FreeDeleter> buffer(std::malloc(size));
  auto* list = static_cast<PIP_ADAPTER_INFO>(buffer.get());
  ASSERT_EQ(GetAdaptersInfo(list, &size), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(list->Type, static_cast<UINT>(IF_TYPE_IEEE80211));
  EXPECT_STREQ(list->AdapterName, "wlan0");
  ASSERT_NE(list->Next, nullptr);
  const IP_ADAPTER_INFO& wired = *list->Next;
  EXPECT_EQ(wired.Type, static_cast<UINT>(MIB_IF_TYPE_ETHERNET));
  ASSERT_EQ(wired.AddressLength, 6u);
  const BYTE expected[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  EXPECT_EQ(std::memcmp(wired.Address, expected, 6), 0);
  EXPECT_EQ(wired.Next, nullptr);
}

TEST_F(NetworkTest, AdapterListErrors) {
  // A null size pointer is rejected before any adapter is looked at.
  EXPECT_EQ(GetAdaptersInfo(nullptr, nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  WriteMachineJson(R"({"adapters": []})");
  ULONG size = 0;
  // An empty adapter list gives ERROR_NO_DATA, not an overflow, even with a zero size.
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<DWORD>(ERROR_NO_DATA));
}

TEST_F(NetworkTest, HostAdaptersLeaveLoopbackOut) {
  ULONG size = 0;
  const DWORD first = GetAdaptersInfo(nullptr, &size);
  if (first == static_cast<DWORD>(ERROR_NO_DATA)) GTEST_SKIP() << "the host has no interface but loopback";
  ASSERT_EQ(first, static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  std::unique_ptr<void, FreeDeleter> buffer(std::malloc(size));
  auto* list = static_cast<PIP_ADAPTER_INFO>(buffer.get());
  ASSERT_EQ(GetAdaptersInfo(list, &size), static_cast<DWORD>(ERROR_SUCCESS));
  for (PIP_ADAPTER_INFO a = list; a; a = a->Next) {
    EXPECT_STRNE(a->AdapterName, "lo");
    // The Address field holds at most eight bytes, so no longer length may be reported.
    EXPECT_LE(a->AddressLength, 8u);
  }
}

TEST_F(NetworkTest, ConnectedStateFollowsMachineJson) {
  const struct {
    const char* json;
    BOOL connected;
  } cases[] = {{R"({"network": true})", TRUE}, {R"({"network": false})", FALSE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    WriteMachineJson(c.json);
    // Preset with every low bit set, so in the disconnected case a call that left flags untouched
    // would still show the LAN bit and fail.
    DWORD flags = 0xFFFF;
    EXPECT_EQ(InternetGetConnectedState(&flags, 0), c.connected);
    EXPECT_EQ((flags & INTERNET_CONNECTION_LAN) != 0, c.connected == TRUE);
    EXPECT_EQ(InternetGetConnectedState(nullptr, 0), c.connected);
  }
}

}  // namespace
