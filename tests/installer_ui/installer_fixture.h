// A test run from the installer folder C:\setup\ of its own machine (see
// staged_main.cpp): the folder gets what build/dist ships beside
// install.exe, an install.json and update.json pointing at the demo service
// started for the test, and the window framework is set up as the
// installer's entry does.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "service_process.h"
#include "ui_script.h"

namespace uitest {

class InstallerUiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::string& Root() const { return root_; }
  std::string DriveC() const { return root_ + "/drive_c"; }
  std::string SetupDir() const { return DriveC() + "/setup"; }
  std::string InstallDir() const { return DriveC() + "/Program Files (x86)/ravlo"; }
  std::string WorkDir() const { return DriveC() + "/Program Files (x86)/Common Files/ravlo"; }
  testsupport::ServiceProcess& Service() { return *service_; }

  void WriteMachineJson(const std::string& json) const;
  // Packs files (relative path -> content; "@ravlo" is the stand-in
  // ravlo.exe) into the service's main package with 7zz.
  void MakePackage(const std::map<std::string, std::string>& files);
  // Any bytes as the main package.
  void ServeRawPackage(const std::string& bytes);
  // The statistics forms the service received.
  std::vector<Json::Value> StatisticsForms() const;
  // Every install log of the work directory, joined.
  std::string ReadLogs() const;

 private:
  std::string root_;
  std::unique_ptr<testsupport::ServiceProcess> service_;
};

// Bytes of four letters in random order: they pack small and take the
// archive library a while to unpack.
std::string Letters(size_t size, unsigned seed);
// Waits (polling) until check() holds; false after timeoutMs.
bool WaitUntil(const std::function<bool()>& check, int timeoutMs = 60000);

}  // namespace uitest

class MxInstallMainWnd;

namespace uitest {

// Creates the main window as the installer's entry does (title, style,
// property, centred, shown).
void OpenMainWindow(MxInstallMainWnd& window);

}  // namespace uitest
