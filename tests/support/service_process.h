// The demo web service (build/bin/service) as a child process of a test:
// started over a catalogue folder, on a loopback port it picks; stopped with
// SIGTERM and reaped when the object goes (killed if it does not end).
//
//   testsupport::ServiceProcess service(dir);
//   service.WriteCatalogue(R"({"packages": {"ravlo": {"versionCode": 2, "file": "main.7z"}}})");
//   ... requests to service.BaseUrl() + "/pc/package/query?..." ...
//   service.Requests("query")   // what it received, one JSON object per request
//
// The catalogue, switches and record formats are described at the top of
// tools/service/main.cpp.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class ServiceProcess {
 public:
  // Starts the service over `dir` (created when missing). Check Started().
  explicit ServiceProcess(const std::string& dir, bool tls = false);
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  bool Started() const { return port_ > 0; }
  int Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  // "http://127.0.0.1:PORT" ("https" with tls).
  std::string BaseUrl() const;
  // Address of the package query, for "updateurl".
  std::string QueryUrl() const { return BaseUrl() + "/pc/package/query"; }
  const std::string& Dir() const { return dir_; }
  std::string RecordPath() const { return dir_ + "/requests.jsonl"; }

  // <dir>/catalogue.json and <dir>/switches.json, replaced whole (the
  // service reads them for every request). An empty text removes switches.
  void WriteCatalogue(const std::string& json) const;
  void SetSwitches(const std::string& json) const;
  // A file of `size` bytes (a fixed pattern) in the folder; its path.
  std::string WritePackageFile(const std::string& name, size_t size) const;

  // Every request received so far; with an endpoint, only those.
  std::vector<Json::Value> Requests(const std::string& endpoint = "") const;

  // Stops the service now (also done by the destructor); its exit status.
  int Stop();

 private:
  std::string dir_;
  bool tls_ = false;
  pid_t pid_ = -1;
  int port_ = 0;
  int lifeline_ = -1;  // write end of the pipe the service watches
};

// The same fixed pattern WritePackageFile writes: byte i is (i * 7 + i / 251) & 0xff.
std::string PackageBytes(size_t size);

}  // namespace testsupport
