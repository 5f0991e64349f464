#include "handlers.h"

#include "recording_server.h"
#include "service_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace service {
namespace {

const char TokenKey[] = "Uchkdgesft57211t5y66f9n9z7j1k28b30";
const long TokenWindowSeconds = 600;
const size_t DefaultChunk = 256 * 1024;

// Header lines in the order they came (raw head), or in the library's order
// when there is no raw head (TLS).
Json::Value HeaderList(const httplib::Request& request) {
  Json::Value list(Json::arrayValue);
  const Connection* connection = CurrentConnection();
  if (connection != nullptr && !connection->rawHead.empty()) {
    const std::string& head = connection->rawHead;
    size_t start = head.find("\r\n");
    while (start != std::string::npos) {
      start += 2;
      size_t end = head.find("\r\n", start);
      if (end == std::string::npos || end == start) break;
      std::string line = head.substr(start, end - start);
      size_t colon = line.find(':');
      Json::Value pair(Json::arrayValue);
      pair.append(line.substr(0, colon));
      std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
      size_t first = value.find_first_not_of(" \t");
      pair.append(first == std::string::npos ? "" : value.substr(first));
      list.append(pair);
      start = end;
    }
    return list;
  }
  for (const auto& header : request.headers) {
    Json::Value pair(Json::arrayValue);
    pair.append(header.first);
    pair.append(header.second);
    list.append(pair);
  }
  return list;
}

Json::Value RequestRecord(const httplib::Request& request, const char* endpoint) {
  Json::Value record;
  record["endpoint"] = endpoint;
  record["method"] = request.method;
  record["target"] = request.target;
  record["path"] = request.path;
  record["headers"] = HeaderList(request);
  record["body"] = request.body;
  Json::Value params(Json::objectValue);
  for (const auto& param : request.params) params[param.first] = param.second;
  record["params"] = params;
  return record;
}

std::string ErrorPage(int status) {
  return "<html><head><title>" + std::to_string(status) + "</title></head><body><h1>Error " +
         std::to_string(status) + "</h1></body></html>\n";
}

// Switches every endpoint knows: "stall" (never answer), "delayMs" (answer
// late). False when the request is not to be answered at all.
bool ApplyWaits(const Json::Value& switches) {
  if (switches.isObject() && switches.get("stall", false).asBool()) {
    HoldUntilClientLeaves();
    return false;
  }
  if (switches.isObject() && switches.isMember("delayMs")) Pause(switches["delayMs"].asInt64());
  return !State().stopping;
}

// A body made as it is sent: `head`, then `fill` bytes of "x" (for ever
// when endless), then `tail`; one byte every `trickleMs` milliseconds when
// that is above 0.
struct ShapedBody {
  std::string head;
  long long fill = 0;
  bool endless = false;
  std::string tail;
  long long trickleMs = 0;

  long long Length() const { return static_cast<long long>(head.size()) + fill + static_cast<long long>(tail.size()); }

  // Writes the piece at `offset`; false when the client has gone.
  bool Send(size_t offset, httplib::DataSink& sink) const {
    if (State().stopping) return false;
    static const std::string filler(64 * 1024, 'x');
    long long at = static_cast<long long>(offset);
    long long headSize = static_cast<long long>(head.size());
    const char* data;
    long long n;
    if (at < headSize) {
      data = head.data() + at;
      n = headSize - at;
    } else if (endless || at < headSize + fill) {
      data = filler.data();
      n = endless ? static_cast<long long>(filler.size())
                  : std::min<long long>(static_cast<long long>(filler.size()), headSize + fill - at);
    } else {
      long long inTail = at - headSize - fill;
      if (inTail >= static_cast<long long>(tail.size())) return false;
      data = tail.data() + inTail;
      n = static_cast<long long>(tail.size()) - inTail;
    }
    if (trickleMs > 0) n = 1;
    if (!sink.write(data, static_cast<size_t>(n))) return false;
    if (trickleMs > 0) Pause(trickleMs);
    return true;
  }
};

// "status" and "body" replace the normal answer's. "longString": N makes
// the answer `head`, N bytes of "x" and `tail` (a JSON string N bytes
// long), "endless": true a body that never ends after `head`, and
// "trickleMs": T sends the body one byte every T milliseconds.
void Answer(httplib::Response& response, const Json::Value& switches, int status,
            const std::string& body, const char* type, const std::string& head, const std::string& tail) {
  response.status = status;
  std::string text = body;
  if (!switches.isObject()) {
    response.set_content(text, type);
    return;
  }
  if (switches.isMember("status")) response.status = switches["status"].asInt();
  if (switches.isMember("body")) text = switches["body"].asString();
  auto shaped = std::make_shared<ShapedBody>();
  shaped->head = text;
  shaped->trickleMs = switches.get("trickleMs", 0).asInt64();
  if (switches.get("endless", false).asBool()) {
    shaped->head = head;
    shaped->endless = true;
  } else if (switches.isMember("longString")) {
    shaped->head = head;
    shaped->fill = std::max<Json::Int64>(0, switches["longString"].asInt64());
    shaped->tail = tail;
  } else if (shaped->trickleMs <= 0) {
    response.set_content(text, type);
    return;
  }
  if (shaped->endless) {
    response.set_chunked_content_provider(
        type, [shaped](size_t offset, httplib::DataSink& sink) { return shaped->Send(offset, sink); });
  } else {
    response.set_content_provider(
        static_cast<size_t>(shaped->Length()), type,
        [shaped](size_t offset, size_t, httplib::DataSink& sink) { return shaped->Send(offset, sink); });
  }
}

std::string JsonText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

bool TokenValid(const httplib::Request& request) {
  if (!request.has_header("TIMESTAMP") || !request.has_header("TOKEN")) return false;
  std::string stamp = request.get_header_value("TIMESTAMP");
  if (stamp.empty() || stamp.find_first_not_of("-0123456789") != std::string::npos) return false;
  long long seconds = std::strtoll(stamp.c_str(), nullptr, 10);
  long long now = static_cast<long long>(std::time(nullptr));
  if (seconds < now - TokenWindowSeconds || seconds > now + TokenWindowSeconds) return false;
  return request.get_header_value("TOKEN") == Md5Hex(TokenKey + stamp);
}

// The reply to a package query, as text.
std::string PackageReply(const httplib::Request& request, bool tokenValid, int& status) {
  Json::Value reply;
  status = 200;
  if (!tokenValid) {
    status = 403;
    reply["code"] = -1;
    reply["msg"] = "invalid token";
    return JsonText(reply);
  }
  Json::Value packages = ReadJsonFile("catalogue.json").get("packages", Json::Value());
  std::string name = request.get_param_value("packageName");
  if (!packages.isObject() || !packages.isMember(name) || !packages[name].isObject()) {
    reply["code"] = -1;
    reply["msg"] = "unknown package";
    return JsonText(reply);
  }
  const Json::Value& package = packages[name];
  if (package.isMember("reply")) return package["reply"].asString();

  long long asked = std::strtoll(request.get_param_value("versionCode").c_str(), nullptr, 10);
  long long current = package.get("versionCode", 0).asInt64();
  std::string file = package.get("file", "").asString();
  std::string md5;
  long long size = 0;
  if (!file.empty()) FileDigest(file, md5, size);

  Json::Value data;
  data["versionCode"] = package.get("versionCode", 0);
  data["versionName"] = package.get("versionName", "");
  std::string url = package.get("downloadUrl", "{base}/files/" + file).asString();
  for (size_t at; (at = url.find("{base}")) != std::string::npos;) url.replace(at, 6, State().baseUrl);
  data["downloadUrl"] = url;
  data["text"] = package.get("text", "");
  data["size"] = package.isMember("size") ? package["size"] : Json::Value(static_cast<Json::Int64>(size));
  data["md5"] = package.isMember("md5") ? package["md5"] : Json::Value(md5);

  reply["code"] = asked < current ? 2 : 1;
  reply["msg"] = asked < current ? "newer version" : "up to date";
  reply["data"] = data;
  return JsonText(reply);
}

void HandlePackageQuery(const httplib::Request& request, httplib::Response& response) {
  bool tokenValid = TokenValid(request);
  Json::Value record = RequestRecord(request, "query");
  record["tokenValid"] = tokenValid;
  Record(record);
  Json::Value switches = Switches("query");
  if (!ApplyWaits(switches)) return;
  int status = 200;
  std::string body = PackageReply(request, tokenValid, status);
  Answer(response, switches, status, body, "application/json",
         "{\"code\":2,\"msg\":\"newer version\",\"data\":{\"versionCode\":999,\"versionName\":\"9.9.9\","
         "\"size\":1,\"md5\":\"\",\"text\":\"",
         "\"}}");
}

void HandleStatistics(const httplib::Request& request, httplib::Response& response) {
  bool install = request.matches[2] == "uploadInstallFigure";
  Json::Value record = RequestRecord(request, install ? "install" : "update");
  // The form as sent: fields split at "&", names at the first "=", no decoding.
  Json::Value form(Json::objectValue);
  const std::string& body = request.body;
  size_t start = 0;
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    std::string field = body.substr(start, end - start);
    size_t equals = field.find('=');
    if (!field.empty()) {
      form[field.substr(0, equals)] = equals == std::string::npos ? "" : field.substr(equals + 1);
    }
    start = end + 1;
  }
  record["form"] = form;
  Record(record);
  Json::Value switches = Switches("statistics");
  if (!ApplyWaits(switches)) return;
  Answer(response, switches, 200, "{\"errCode\":0}", "application/json", "{\"errCode\":0,\"msg\":\"", "\"}");
}

// Range "bytes=a-" or "bytes=a-b"; false when there is none we serve.
bool ParseRange(const std::string& header, long long size, long long& first, long long& last) {
  if (header.compare(0, 6, "bytes=") != 0 || header.find(',') != std::string::npos) return false;
  std::string range = header.substr(6);
  size_t dash = range.find('-');
  if (dash == std::string::npos || dash == 0) return false;
  first = std::strtoll(range.substr(0, dash).c_str(), nullptr, 10);
  last = dash + 1 < range.size() ? std::strtoll(range.substr(dash + 1).c_str(), nullptr, 10) : size - 1;
  if (last > size - 1) last = size - 1;
  return true;
}

struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

void HandleDownload(const httplib::Request& request, httplib::Response& response) {
  Record(RequestRecord(request, "download"));
  Json::Value switches = Switches("download");
  if (!switches.isObject()) switches = Json::Value(Json::objectValue);
  if (!ApplyWaits(switches)) return;
  if (switches.isMember("status")) {
    int status = switches["status"].asInt();
    response.status = status;
    response.set_content(switches.get("body", ErrorPage(status)).asString(), "text/html");
    return;
  }

  std::string name = request.matches[1];
  auto file = std::make_shared<OpenFile>();
  struct stat info = {};
  if (name.find("..") == std::string::npos) file->fd = ::open((State().dir + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (file->fd < 0 || ::fstat(file->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    response.status = 404;
    response.set_content(ErrorPage(404), "text/html");
    return;
  }
  long long size = info.st_size;
  if (switches.get("endless", false).asBool()) {
    // A 200 answer without a length that never ends: the file, then "x".
    auto shaped = std::make_shared<ShapedBody>();
    shaped->endless = true;
    shaped->trickleMs = switches.get("trickleMs", 0).asInt64();
    ReadServiceFile(name, shaped->head);
    response.status = 200;
    response.set_chunked_content_provider(
        "application/octet-stream", [shaped](size_t offset, httplib::DataSink& sink) { return shaped->Send(offset, sink); });
    return;
  }
  long long first = 0, last = size - 1;
  response.status = 200;
  if (request.has_header("Range") && !switches.get("ignoreRange", false).asBool() &&
      ParseRange(request.get_header_value("Range"), size, first, last)) {
    if (first >= size || first > last) {
      response.status = 416;
      response.set_header("Content-Range", "bytes */" + std::to_string(size));
      response.set_content(ErrorPage(416), "text/html");
      return;
    }
    response.status = 206;
    response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) +
                                             "/" + std::to_string(size));
  }
  long long length = last - first + 1;
  long long closeAfter = switches.get("closeAfter", -1).asInt64();
  long long stallAfter = switches.get("stallAfter", -1).asInt64();
  long long chunk = switches.get("chunkBytes", static_cast<Json::Int64>(DefaultChunk)).asInt64();
  long long chunkDelay = switches.get("chunkDelayMs", 0).asInt64();
  if (switches.get("trickleMs", 0).asInt64() > 0) {
    chunk = 1;
    chunkDelay = switches["trickleMs"].asInt64();
  }
  if (chunk <= 0) chunk = DefaultChunk;
  auto buffer = std::make_shared<std::vector<char>>(static_cast<size_t>(chunk));

  response.set_content_provider(
      static_cast<size_t>(length), "application/octet-stream",
      [=](size_t offset, size_t left, httplib::DataSink& sink) {
        long long sent = static_cast<long long>(offset);
        if (State().stopping) return false;
        if (closeAfter >= 0 && sent >= closeAfter) return false;
        if (stallAfter >= 0 && sent >= stallAfter) {
          HoldUntilClientLeaves();
          return false;
        }
        long long n = std::min<long long>(static_cast<long long>(left), chunk);
        if (closeAfter >= 0) n = std::min(n, closeAfter - sent);
        if (stallAfter >= 0) n = std::min(n, stallAfter - sent);
        ssize_t got = ::pread(file->fd, buffer->data(), static_cast<size_t>(n), first + sent);
        if (got <= 0) return false;
        if (!sink.write(buffer->data(), static_cast<size_t>(got))) return false;
        if (chunkDelay > 0) Pause(chunkDelay);
        return true;
      });
}

void HandleRedirect(const httplib::Request& request, httplib::Response& response) {
  Record(RequestRecord(request, "redirect"));
  long hops = std::strtol(request.matches[1].str().c_str(), nullptr, 10);
  std::string rest = request.matches[2];
  std::string location = hops > 1 ? "/redirect/" + std::to_string(hops - 1) + "/" + rest : "/" + rest;
  response.status = 302;
  response.set_header("Location", location);
  response.set_content("redirect\n", "text/plain");
}

void HandleOther(const httplib::Request& request, httplib::Response& response) {
  Record(RequestRecord(request, "other"));
  response.status = 404;
  response.set_content(ErrorPage(404), "text/html");
}

}  // namespace

void AddRoutes(httplib::Server& server) {
  server.Get("(.*)/pc/package/query", HandlePackageQuery);
  server.Post("(.*)/pc/statistic/(uploadInstallFigure|uploadUpdateFigure)", HandleStatistics);
  server.Get("/files/(.+)", HandleDownload);
  server.Get("/redirect/([0-9]+)/(.*)", HandleRedirect);
  server.Get(".*", HandleOther);
  server.Post(".*", HandleOther);
}

}  // namespace service
