/*
 * Carries posted messages and input between processes of one machine as fixed-size datagrams on
 * Unix sockets. Each process binds the address window_store gives for its process id. A detached
 * receiver thread checks each datagram and reposts it to the queue of the local window. Senders
 * use a fresh unbound socket for each packet. When the address changes, StartMessageSocket binds a
 * new socket and shuts down the old one, whose receiver then closes it and ends.
 */
#include "message_socket.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "win32_kernel.h"
#include "win32_message.h"
#include "window_host.h"
#include "window_store.h"
#include "window_table.h"

namespace win32 {

namespace {

const uint32_t kPacketMagic = 0x52564d31;  // "RVM1": a posted message
const uint32_t kInputMagic = 0x52564931;   // "RVI1": input, with its screen point

// Sent as raw bytes: 4+4+8+8+8+4+4 = 40 bytes with no padding, and the receiver drops any datagram
// of another size. Handles and parameters travel as 64-bit values whatever the pointer size.
struct Packet {
  uint32_t magic;
  uint32_t message;
  uint64_t hwnd;
  uint64_t wParam;
  int64_t lParam;
  int32_t x;
  int32_t y;
};

// Fills a socket address; returns its length, 0 when it does not fit.
socklen_t MakeAddress(const std::string& name, sockaddr_un* address) {
  // A name starting with a NUL byte is a Linux abstract address, whose length counts no
  // terminator. A path also counts its terminating NUL: with a 2-byte family field, "/tmp/w" gives
  // 2 + 6 + 1 = 9. Names of sun_path's size or longer are refused, so the NUL always fits.
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (name.size() >= sizeof address->sun_path) return 0;
  std::memcpy(address->sun_path, name.data(), name.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() +
                                (name[0] == '\0' ? 0 : 1));
}

std::mutex g_socketLock;
std::string g_boundName;  // empty until bound
std::atomic<int> g_currentFd{-1};

void Receive(int fd) {
  for (;;) {
    Packet packet;
    ssize_t got = ::recv(fd, &packet, sizeof packet, 0);
    if (got < 0 && errno == EINTR) continue;
    // Checked after every return of recv. The shutdown in StartMessageSocket makes a blocked recv
    // return, and the replaced thread closes its own descriptor here, so no other thread closes it
    // while recv still uses it.
    if (g_currentFd.load() != fd) {  // replaced after a change of machine root
      ::close(fd);
      return;
    }
    if (got < 0) return;
    // Short datagrams, unknown magics and handles this process does not own are skipped without
    // ending the loop.
    if (got != static_cast<ssize_t>(sizeof packet)) continue;
    if (packet.magic != kPacketMagic && packet.magic != kInputMagic) continue;
    HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(packet.hwnd));
    if (!IsOwnHandle(hwnd)) continue;
    if (packet.magic == kInputMagic) {
      PostInputMessage(hwnd, packet.message, static_cast<WPARAM>(packet.wParam),
                       static_cast<LPARAM>(packet.lParam), POINT{packet.x, packet.y});
    } else {
      PostMessageW(hwnd, packet.message, static_cast<WPARAM>(packet.wParam),
                   static_cast<LPARAM>(packet.lParam));
    }
  }
}

}  // namespace

void StartMessageSocket() {
  std::lock_guard<std::mutex> guard(g_socketLock);
  std::string name = window_store::SocketAddressOf(GetCurrentProcessId());
  // When the address is already bound there is nothing to do. Each failure below leaves the
  // previous socket and receiver in place.
  if (name == g_boundName) return;
  sockaddr_un address;
  socklen_t length = MakeAddress(name, &address);
  if (length == 0) return;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // bind fails on an existing file, and abstract names have no file.
  if (name[0] != '\0') ::unlink(name.c_str());  // left by an ended process of the same id
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    ::close(fd);
    return;
  }
  // A process normally keeps one machine root; when it changes (tests do),
  // the old receiver is woken and ends.
  int old = g_currentFd.exchange(fd);
  // Shut down here but not closed, since its receiver may still be inside recv.
  if (old >= 0) ::shutdown(old, SHUT_RDWR);
  if (!g_boundName.empty() && g_boundName[0] != '\0') ::unlink(g_boundName.c_str());
  g_boundName = name;
  // The receiver lives as long as the process; it only blocks in recv.
  std::thread(Receive, fd).detach();
}

// Only the file goes; the descriptor, the receiver and g_boundName stay.
void StopMessageSocket() {
  std::lock_guard<std::mutex> guard(g_socketLock);
  if (!g_boundName.empty() && g_boundName[0] != '\0') ::unlink(g_boundName.c_str());
}

namespace {

// Opens, sends on and closes a socket for each packet. sendto fails, and this returns false, when
// nothing is bound at the address. Datagrams keep packet boundaries, so no framing is needed.
bool SendPacket(DWORD processId, const Packet& packet) {
  sockaddr_un address;
  socklen_t length = MakeAddress(window_store::SocketAddressOf(processId), &address);
  if (length == 0) return false;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ssize_t sent;
  do {
    sent = ::sendto(fd, &packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&address), length);
  } while (sent < 0 && errno == EINTR);
  ::close(fd);
  return sent == static_cast<ssize_t>(sizeof packet);
}

}  // namespace

bool PostToProcess(DWORD processId, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendPacket(processId, Packet{kPacketMagic, message, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hwnd)),
                                      static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam), 0, 0});
}

bool PostInputToProcess(DWORD processId, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT screen) {
  return SendPacket(processId, Packet{kInputMagic, message, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hwnd)),
                                      static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam),
                                      static_cast<int32_t>(screen.x), static_cast<int32_t>(screen.y)});
}

}  // namespace win32
