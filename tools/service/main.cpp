// service: the product's web service, reduced to what the installer and the
// updater call, for tests and the demo.
//
//   service --dir DIR [--record FILE] [--tls] [--watch-fd N]
//
// It listens on a loopback port that it picks and prints that port alone on
// the first line of standard output. SIGTERM (or SIGINT) stops it cleanly;
// with --watch-fd it also stops when descriptor N reaches its end (the read
// end of a pipe whose writer is the starting process: the service never
// outlives a test that dies).
//
// DIR is the catalogue folder:
//   catalogue.json  the packages it knows, re-read for every query:
//     {"packages": {"<packageName>": {
//        "versionCode": 12, "versionName": "1.2.0", "text": "what is new",
//        "file": "main_1.2.7z",       a file in DIR; size and md5 are taken from it
//        "downloadUrl": "...",        optional; default "{base}/files/<file>", where
//                                     {base} stands for http(s)://127.0.0.1:PORT
//        "size": ..., "md5": ...,     optional; sent as given instead of the file's
//        "reply": "{...}"             optional; this text is the whole reply
//     }}}
//   package files, served under /files/<name>;
//   switches.json   optional, re-read for every request: failure modes, one
//                   section per kind of endpoint, "query", "statistics" and
//                   "download". Every section knows
//                     "stall": true      never answer; hold the connection
//                     "delayMs": N       answer after N milliseconds
//                     "status": N        answer with this HTTP status
//                     "body": "text"     answer with this body (not JSON, a NUL...)
//                     "trickleMs": T     send the body one byte every T milliseconds
//                     "endless": true    a 200 body without a length that never ends:
//                                        a JSON reply open in a string ("text" of the
//                                        query's data, "msg" of the statistics) and
//                                        "x" for ever; a download: the file, then "x"
//                   "query" and "statistics" also
//                     "longString": N    that reply with the string N bytes long, closed
//                   and "download" also
//                     "ignoreRange": true   a full 200 answer even to a Range request
//                     "closeAfter": N       send N body bytes, then close the connection
//                     "stallAfter": N       send N body bytes, then nothing more
//                     "chunkBytes": N, "chunkDelayMs": T   send pieces of N bytes, T ms apart
//                   ("status" on a download answers an HTML error page, no file).
//
// Endpoints:
//   GET  [prefix]/pc/package/query?channel=..&packageName=..&versionCode=..
//        Signed: TIMESTAMP (seconds since 1970, within 10 minutes of now) and
//        TOKEN (MD5 hex of the token key followed by TIMESTAMP). A bad
//        signature: 403 and {"code":-1}. An unknown package: {"code":-1}.
//        Otherwise {"code":2,...} when the asked versionCode is older than the
//        catalogue's (the asked one read as a decimal integer, its leading
//        digits), {"code":1,...} when it is current, both with "data":
//        versionCode, versionName, downloadUrl, text, size, md5.
//   POST [prefix]/pc/statistic/uploadInstallFigure and .../uploadUpdateFigure
//        The form is recorded; the answer is {"errCode":0}.
//   GET  /files/<name>           the file, with Range (206, 416 beyond the end)
//   GET  /redirect/<n>/<path>    302 to /redirect/<n-1>/<path>, the last to /<path>
//   anything else                404
//
// Every request is appended to the record file (default DIR/requests.jsonl)
// as one JSON object per line, before it is answered: "endpoint" (query,
// install, update, download, redirect, other), "method", "target" (as sent),
// "path", "headers" ([name, value] pairs in the order sent), "body",
// "params" (decoded query parameters), "form" (statistics: fields split at
// "&" and "=", not decoded), "tokenValid" (query).
//
// --tls serves HTTPS with a fresh self-signed certificate (clients that
// verify certificates refuse it); headers are then recorded in the library's
// order, and Range requests get the library's own handling.

#include "handlers.h"
#include "recording_server.h"
#include "self_signed.h"
#include "service_state.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

int Usage() {
  fprintf(stderr, "usage: service --dir DIR [--record FILE] [--tls] [--watch-fd N]\n");
  return 2;
}

// Stops the service once `fd` reaches its end (or fails).
void WatchDescriptor(int fd) {
  for (;;) {
    pollfd watched = {fd, POLLIN, 0};
    int ready = ::poll(&watched, 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && (watched.revents & POLLIN) && !(watched.revents & POLLHUP)) {
      char byte;
      if (::read(fd, &byte, 1) > 0) continue;
    }
    break;
  }
  kill(getpid(), SIGTERM);
}

}  // namespace

int main(int argc, char** argv) {
  service::ServiceState& state = service::State();
  bool tls = false;
  int watchFd = -1;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc) {
      state.dir = argv[++i];
    } else if (arg == "--record" && i + 1 < argc) {
      state.recordPath = argv[++i];
    } else if (arg == "--tls") {
      tls = true;
    } else if (arg == "--watch-fd" && i + 1 < argc) {
      watchFd = std::atoi(argv[++i]);
    } else {
      return Usage();
    }
  }
  if (state.dir.empty()) return Usage();
  if (state.recordPath.empty()) state.recordPath = state.dir + "/requests.jsonl";

  // Signals go to one waiting thread only; broken connections are errors.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<httplib::Server> server;
  if (tls) {
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    if (!service::MakeSelfSignedCertificate(&certificate, &key)) {
      fprintf(stderr, "service: cannot make a certificate\n");
      return 1;
    }
    server.reset(new httplib::SSLServer(certificate, key));
    X509_free(certificate);
    EVP_PKEY_free(key);
  } else {
    server.reset(new service::RecordingServer());
  }
  if (!server->is_valid()) {
    fprintf(stderr, "service: server set-up failed\n");
    return 1;
  }
  service::AddRoutes(*server);

  int port = server->bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    fprintf(stderr, "service: cannot bind a loopback port\n");
    return 1;
  }
  state.baseUrl = std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port);
  printf("%d\n", port);
  fflush(stdout);

  std::atomic<bool> listenReturned{false};
  std::thread stopper([&] {
    int received = 0;
    sigwait(&signals, &received);
    state.stopping = true;
    // stop() acts only on a running server: a signal that comes before the
    // accept loop has started waits for it.
    while (!listenReturned && !server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server->stop();
  });
  if (watchFd >= 0) std::thread(WatchDescriptor, watchFd).detach();
  server->listen_after_bind();
  listenReturned = true;
  if (!state.stopping) kill(getpid(), SIGTERM);  // wake the stopper
  stopper.join();
  return 0;
}
