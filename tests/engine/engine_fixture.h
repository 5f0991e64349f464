// A fresh machine with the demo web service and an installer directory
// C:\setup\ holding the engine host program and what ships beside it.
#pragma once

#include <json/json.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine_root.h"
#include "service_process.h"
#include "test_files.h"

namespace enginetest {

// A package file content that begins with this is packed read-only.
extern const char ReadOnlyMark[];

class EngineTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // C:\setup\ on the host, and the paths the engine uses.
  std::string SetupDir() const { return DriveC() + "/setup"; }
  std::string InstallDir() const { return DriveC() + "/Program Files (x86)/ravlo"; }
  std::string WorkDir() const { return DriveC() + "/Program Files (x86)/Common Files/ravlo"; }
  // Makes drive D: exist.
  std::string DriveD() const;
  std::string PublicDesktop() const { return DriveC() + "/Users/Public/Desktop"; }
  std::string CommonPrograms() const {
    return DriveC() + "/ProgramData/Microsoft/Windows/Start Menu/Programs";
  }

  // install.json with the service's address, the given "execute" and
  // "shortcut" arrays (JSON text).
  void WriteInstallJson(const std::string& executes, const std::string& shortcuts,
                        const std::string& version = "1.0.7",
                        const std::string& defaultPath = "C:/Program Files (x86)/") const;

  // Packs files (relative path -> content; a content of "@standin" copies the
  // stand-in program, one that begins with ReadOnlyMark packs the rest as a
  // read-only file) into <service>/<name> with 7zz and lists it in the
  // catalogue as the main package; extra catalogue members as JSON text.
  void MakePackage(const std::string& name, const std::map<std::string, std::string>& files,
                   const std::string& extraCatalogue = "");
  // Any file as the package (a damaged one, say).
  void ServeRawPackage(const std::string& name, const std::string& bytes,
                       const std::string& extraCatalogue = "");

  // Runs C:\setup\engine_host with the arguments and returns its JSON reply.
  Json::Value RunHost(const std::vector<std::string>& args);

  // Every install log of the work directory, in name order, joined.
  std::string ReadLogs() const;

  testsupport::ServiceProcess& Service() { return *service_; }

 private:
  std::unique_ptr<testsupport::ServiceProcess> service_;
};

}  // namespace enginetest
