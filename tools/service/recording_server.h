// An HTTP server that keeps the raw head of each request (request line and
// header lines in the order they came), which the recorded requests show.
// One request per connection: every answer closes its connection.
#pragma once

#include <httplib.h>

#include <string>

namespace service {

// What the handler of the current request may know about its connection.
struct Connection {
  int socket = -1;
  std::string rawHead;  // request line and headers, as received
};

// The connection of the request that runs on this thread, or null (TLS).
const Connection* CurrentConnection();

class RecordingServer : public httplib::Server {
 private:
  bool process_and_close_socket(socket_t sock) override;
};

}  // namespace service
