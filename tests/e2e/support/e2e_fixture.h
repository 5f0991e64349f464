// One end-to-end run: a fresh machine root, a private Xvfb display, the demo
// service on loopback with the sample product (scripts/sample_product.sh)
// and the installer folder at C:\setup\ of the machine. The test starts the
// real programs and drives their windows with xdotool; screenshots of every
// page go to build/screenshots/e2e/<suite>/<test>/NN-<page>.png, beside the
// programs' output and logs. Everything started is ended when the test ends.
#pragma once

#include "layout_positions.h"
#include "machine_root.h"
#include "program_process.h"
#include "screen_image.h"
#include "service_process.h"
#include "x_window.h"
#include "wait_until.h"
#include "xvfb_display.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

// Window titles of the programs.
extern const char* const kMainTitle;      // "Vantorix主窗口"
extern const char* const kProgressTitle;  // "Vantorix进度"
extern const char* const kCompleteTitle;  // "Vantorix完成"
extern const char* const kAgreementTitle; // "Vantorix协议"
extern const char* const kMessageTitle;   // "MxMessageBox"
extern const char* const kUpdateTitle;    // "Vantorix更新"
extern const char* const kFolderTitle;    // "浏览文件夹", the framework's folder chooser

// Generous waits for a loaded machine.
constexpr int kWindowWaitMs = 60000;
constexpr int kRunWaitMs = 180000;

// Whether a window of the skin is drawn at `frame` in the shot: its
// background colour over a good part of it, images and text in many
// colours, and the title text in its caption. *why says what is missing.
bool PageDrawn(const ScreenImage& shot, const Box& frame, std::string* why);

// How far a progress bar at `bar` (on the screen) is filled: the columns of
// its middle row that differ from its unfilled right end. Meaningful while
// the bar is below 100 %.
int BarFill(const ScreenImage& shot, const Box& bar);

class E2eTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  const XvfbDisplay& Display() const { return *display_; }
  testsupport::ServiceProcess& Service() { return *service_; }
  // Makes SERVICE_DIR/catalogue-<variant>.json the catalogue the service
  // answers from ("install", "update", "selfupdate").
  void UseCatalogue(const std::string& variant);

  // Host paths of the machine: the installer folder C:\setup\, the default
  // install directory, the engines' work directory (logs, install record).
  std::string SetupDir() const;
  std::string ProgramFiles() const;
  std::string WorkDir() const;
  // The host path of a Windows path of this machine (C:\... only).
  std::string HostOf(const std::string& windowsPath) const;

  // Starts a program of the machine; its output goes to the screenshot
  // folder as <file name>-<n>.log. Fails the test when it cannot start.
  ProgramProcess& Start(const std::string& executable, const std::vector<std::string>& args = {});

  // Saves the screen as the next NN-<page>.png and loads it.
  ScreenImage Shot(const std::string& page);
  // Waits until the window is drawn where it now stands (PageDrawn), keeps
  // that screenshot as NN-<page>.png and fails the test when it never is.
  // The window's frame is read again on the way: a window may still move.
  ScreenImage ShotOfPage(XWindow* window, const std::string& page);
  // Follows a progress bar at `bar` (on the screen) while the window of
  // that title shows: up to three screenshots, each with the bar further
  // filled than the last (NN-<page>.png); fails the test unless the bar is
  // seen filling at least twice.
  void ExpectBarFilling(const std::string& title, const Box& bar, const std::string& page);
  // Takes screenshots until `ready` says yes of one (a repaint awaited) or
  // timeoutMs has passed; keeps the last as NN-<page>.png. *met tells which.
  ScreenImage ShotWhen(const std::string& page, const std::function<bool(const ScreenImage&)>& ready,
                       int timeoutMs, bool* met);
  const std::string& ShotDir() const { return shot_dir_; }

  // The installer's skin, as the programs read it.
  std::string SkinZip() const;
  // The installer's main page laid out as the window shows it: collapsed
  // (740 x 460) or with the custom section (740 x 550).
  LayoutPositions MainPage(bool custom) const;

  // Clicks the centre of a visible control of `layout` in `window`.
  void Click(const XWindow& window, const LayoutPositions& layout, const std::string& control);

  // Installs the product through install.exe's pages the short way (install,
  // then close on the last page) and waits for the installer to end.
  void InstallProduct();

  // Log files (Windows line ends dropped) of the work directory whose names
  // begin with `prefix` ("Install", "Update"), oldest first.
  std::vector<std::string> Logs(const std::string& prefix) const;

 private:
  std::unique_ptr<XvfbDisplay> display_;
  std::unique_ptr<testsupport::ServiceProcess> service_;
  std::vector<std::unique_ptr<ProgramProcess>> programs_;
  std::string shot_dir_;
  int shot_count_ = 0;
};

}  // namespace e2e
