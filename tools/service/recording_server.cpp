/*
 * Wraps httplib's per-connection handling so that each accepted socket serves a single request
 * through a plain stream that copies the request's raw head into a Connection. That Connection
 * lives on the stack of process_and_close_socket, and a thread-local pointer to it lets handlers
 * running on the same thread reach it through CurrentConnection. The pointer is valid only while
 * the request is processed and is reset to null before the socket is shut down and closed.
 */
#include "recording_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace service {
namespace {

// Each wait on the socket gives up after these milliseconds, and the read or write then returns
// -1.
const int ReadTimeoutMs = 5000;
const int WriteTimeoutMs = 5000;
// Once the captured head grows past this many bytes without a blank line, capture stops and keeps
// what it has.
const size_t MaxHead = 64 * 1024;

thread_local const Connection* currentConnection = nullptr;

// EINTR restarts the poll with the full timeout; a timeout or any other error gives false.
bool WaitFor(int socket, short events, int timeoutMs) {
  pollfd fd = {socket, events, 0};
  int n;
  do {
    n = ::poll(&fd, 1, timeoutMs);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

// For families other than IPv4 and IPv6, ip becomes empty and port is left as it was.
void AddressText(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(&address);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text));
    port = ntohs(in->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const sockaddr_in6* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof(text));
    port = ntohs(in6->sin6_port);
  }
  ip = text;
}

// A plain socket stream that copies what it reads into the raw head until
// the blank line that ends the headers.
class CapturingStream : public httplib::Stream {
 public:
  explicit CapturingStream(Connection& connection) : connection_(connection) {}

  bool is_readable() const override { return WaitFor(connection_.socket, POLLIN, ReadTimeoutMs); }
  bool is_writable() const override { return WaitFor(connection_.socket, POLLOUT, WriteTimeoutMs); }

  // Capture ends at the first "\r\n\r\n"; bytes received with it are trimmed off, so "GET /
  // HTTP/1.1\r\n\r\nabc" is kept as its first 18 bytes.
  ssize_t read(char* ptr, size_t size) override {
    if (!is_readable()) return -1;
    ssize_t n;
    do {
      n = ::recv(connection_.socket, ptr, size, 0);
    } while (n < 0 && errno == EINTR);
    if (n > 0 && !headDone_) {
      std::string& head = connection_.rawHead;
      head.append(ptr, static_cast<size_t>(n));
      size_t end = head.find("\r\n\r\n");
      if (end != std::string::npos) {
        head.resize(end + 4);
        headDone_ = true;
      } else if (head.size() > MaxHead) {
        headDone_ = true;
      }
    }
    return n;
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do {
      // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE.
      n = ::send(connection_.socket, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address = {};
    socklen_t length = sizeof(address);
    if (::getpeername(connection_.socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      AddressText(address, ip, port);
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address = {};
    socklen_t length = sizeof(address);
    if (::getsockname(connection_.socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      AddressText(address, ip, port);
  }

  socket_t socket() const override { return connection_.socket; }

 private:
  Connection& connection_;
  bool headDone_ = false;
};

}  // namespace

const Connection* CurrentConnection() { return currentConnection; }

bool RecordingServer::process_and_close_socket(socket_t sock) {
  Connection connection;
  connection.socket = sock;
  CapturingStream stream(connection);
  // Must be set before process_request, because the handlers it calls read it.
  currentConnection = &connection;
  bool closed = false;
  // Passing true closes the connection after this one request.
  bool ok = process_request(stream, true, closed, [](httplib::Request& request) {
    // Ranges are the handlers' own business (see the download handler).
    request.ranges.clear();
  });
  currentConnection = nullptr;
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace service
