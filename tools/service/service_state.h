// Shared pieces of the service: its folder, the record file, the switches
// and the catalogue (both re-read from the folder for every request, so a
// test may change them between two requests).
#pragma once

#include <json/json.h>

#include <atomic>
#include <string>

namespace service {

struct ServiceState {
  std::string dir;         // catalogue folder
  std::string recordPath;  // one JSON object per request
  std::string baseUrl;     // http(s)://127.0.0.1:PORT
  std::atomic<bool> stopping{false};
};

ServiceState& State();

// <dir>/<name> parsed; null when missing or not JSON.
Json::Value ReadJsonFile(const std::string& name);

// The section of switches.json for one kind of endpoint ("query",
// "statistics", "download"); null when there is none.
Json::Value Switches(const char* section);

// Appends one record as a single JSON line.
void Record(const Json::Value& record);

// Whole content of <dir>/<name>; false when it cannot be read.
bool ReadServiceFile(const std::string& name, std::string& content);

// MD5 of a buffer as lower-case hex (OpenSSL).
std::string Md5Hex(const std::string& data);
// MD5 and size of a file in the folder; false when it cannot be read.
bool FileDigest(const std::string& name, std::string& md5, long long& size);

// Waits until the client has closed the connection (or the service stops).
// Without a connection (TLS) it waits for the stop only.
void HoldUntilClientLeaves();
// Waits `ms` milliseconds, or less when the service stops.
void Pause(long ms);

}  // namespace service
