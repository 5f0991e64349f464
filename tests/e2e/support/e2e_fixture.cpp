/*
 * Gives every end-to-end case the same setting: a fresh screenshot folder named after the case, a
 * private Xvfb display exported as DISPLAY, a machine description, a running service and a sample
 * product that a script builds into the setup directory. Cases start programs through Start, which
 * gives each run its own numbered log in that folder. Cases see the screen only through captures:
 * ShotWhen polls captures until a test holds and keeps the last one as a numbered PNG, and
 * ShotOfPage and ExpectBarFilling build on it with PageDrawn and BarFill. Controls are found by
 * laying out the skin's XML and placing the result in a window's frame. TearDown kills the
 * machine's processes except the service and the display, copies the logs beside the shots, and
 * only then stops the service and the display.
 */
#include "e2e_fixture.h"

#include "run_program.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace e2e {

// Window titles the cases look windows up by.
const char* const kMainTitle = "Vantorix主窗口";
const char* const kProgressTitle = "Vantorix进度";
const char* const kCompleteTitle = "Vantorix完成";
const char* const kAgreementTitle = "Vantorix协议";
const char* const kMessageTitle = "MxMessageBox";
const char* const kUpdateTitle = "Vantorix更新";
const char* const kFolderTitle = "浏览文件夹";

namespace {

// The Xvfb screen's size, also written into the machine description so the programs see the same
// screen.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

// Suite and case name joined by '/', every other character that is not a letter or digit turned
// into '_': "A/B-1" becomes "A/B_1", giving one folder per suite with one per case.
std::string CaseFolder() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "/" + info->name();
  for (char& c : name)
    if (c != '/' && !std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return std::string(RAVLO_BUILD_DIR) + "/screenshots/e2e/" + name;
}

}  // namespace

// Three checks on the frame: a 740 x 460 window of 340400 pixels needs over 34040 near the page
// colour, over 64 distinct colours and over 20 near-white pixels in the left half of its top 40
// rows; why always reports the counts.
bool PageDrawn(const ScreenImage& shot, const Box& frame, std::string* why) {
  const int area = frame.Width() * frame.Height();
  // A frame of zero or negative area means no window was found.
  if (area <= 0) {
    *why = "no window";
    return false;
  }
  // The skin's page colour covers a good part of every window.
  const int background = shot.CountNear(frame, ParseColour("#FF1E2230"), 6);
  // Images and anti-aliased text bring many colours.
  const int colours = shot.DistinctColours(frame);
  // The caption's title is drawn: light pixels on the dark caption.
  const Box caption{frame.left, frame.top, frame.left + frame.Width() / 2, frame.top + 40};
  const int title = shot.CountNear(caption, Rgb{255, 255, 255}, 60);
  *why = "background " + std::to_string(background) + " of " + std::to_string(area) + " pixels, " +
         std::to_string(colours) + " colours, title " + std::to_string(title) + " light pixels";
  return background > area / 10 && colours > 64 && title > 20;
}

// Scans the bar's middle row against the pixel 2 from its right end, taken as the unfilled colour,
// counting pixels off by over 24 in any channel; once the bar is full the reference is itself
// filled and the count falls toward zero.
int BarFill(const ScreenImage& shot, const Box& bar) {
  const int y = (bar.top + bar.bottom) / 2;
  const Rgb empty = shot.At(bar.right - 2, y);
  int filled = 0;
  for (int x = bar.left; x < bar.right; ++x) {
    const Rgb p = shot.At(x, y);
    if (std::abs(p.r - empty.r) > 24 || std::abs(p.g - empty.g) > 24 || std::abs(p.b - empty.b) > 24) ++filled;
  }
  return filled;
}

// Order matters: the base creates the machine root first, the display must run before DISPLAY
// names it, and the sample product script needs the running service's directory and base URL.
void E2eTest::SetUp() {
  MachineRootTest::SetUp();
  shot_dir_ = CaseFolder();
  std::error_code ignored;
  // Shots of an earlier run are removed; the error_code keeps a missing folder from throwing.
  fs::remove_all(shot_dir_, ignored);
  fs::create_directories(shot_dir_);

  // The programs draw real windows here: no headless switch, our display.
  ::unsetenv("WIN32_UI_HEADLESS");
  display_ = std::make_unique<XvfbDisplay>(kScreenWidth, kScreenHeight);
  ASSERT_TRUE(display_->Started()) << "Xvfb did not start";
  ::setenv("DISPLAY", display_->Name().c_str(), 1);
  WriteMachineJson(R"({"network": true, "screen": [)" + std::to_string(kScreenWidth) + ", " +
                   std::to_string(kScreenHeight) + R"(], "adapters": [{"type": 6, "mac": "00-1A-2B-3C-4D-5E"}]})");

  service_ = std::make_unique<testsupport::ServiceProcess>(Root() + "/service");
  ASSERT_TRUE(service_->Started());
  std::string output;
  // The script gets up to 120000 ms; a status of -1 means it could not be run, anything else must
  // be a normal exit with 0.
  const int status = testsupport::RunProgram(
      {"/bin/bash", std::string(RAVLO_SOURCE_DIR) + "/scripts/sample_product.sh", RAVLO_DIST_DIR, service_->Dir(),
       service_->BaseUrl(), SetupDir()},
      &output, 120000, true);
  ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
}

// The service and the display are spared from the kill, so the resets below stop them only after
// the programs' logs are copied.
void E2eTest::TearDown() {
  std::vector<pid_t> spare;
  if (service_) spare.push_back(service_->Pid());
  if (display_) spare.push_back(display_->Pid());
  // Root is empty when the base setup made no machine, and then there is nothing to kill or copy.
  if (!Root().empty()) KillMachineProcesses(Root(), spare);
  programs_.clear();
  // The programs' logs stay beside the screenshots.
  std::error_code ignored;
  if (!Root().empty() && fs::is_directory(WorkDir(), ignored)) {
    for (const auto& entry : fs::directory_iterator(WorkDir(), ignored)) {
      const std::string name = entry.path().filename().string();
      // Only .log files and the install .dat file are copied, each overwriting an earlier copy of
      // the same name.
      if (entry.path().extension() == ".log" || name == "RavloInstall.dat")
        fs::copy_file(entry.path(), shot_dir_ + "/" + name, fs::copy_options::overwrite_existing, ignored);
    }
  }
  service_.reset();
  display_.reset();
  ::unsetenv("DISPLAY");
  MachineRootTest::TearDown();
}

// The variant's catalogue text is read from the service's directory and handed to the service;
// empty text fails the case.
void E2eTest::UseCatalogue(const std::string& variant) {
  const std::string text = testsupport::ReadHostFile(service_->Dir() + "/catalogue-" + variant + ".json");
  ASSERT_FALSE(text.empty()) << "no catalogue " << variant;
  service_->WriteCatalogue(text);
}

std::string E2eTest::SetupDir() const { return DriveC() + "/setup"; }
std::string E2eTest::ProgramFiles() const { return DriveC() + "/Program Files (x86)"; }
std::string E2eTest::WorkDir() const { return ProgramFiles() + "/Common Files/ravlo"; }

// Only a leading C: or c: is dropped and backslashes become slashes: "C:\Program Files\x" becomes
// DriveC() + "/Program Files/x".
std::string E2eTest::HostOf(const std::string& windowsPath) const {
  std::string rest = windowsPath;
  if (rest.size() >= 2 && (rest[0] == 'C' || rest[0] == 'c') && rest[1] == ':') rest = rest.substr(2);
  std::replace(rest.begin(), rest.end(), '\\', '/');
  return DriveC() + rest;
}

// Each run takes the first free number for its program's log, so a second install.exe in one case
// logs to install.exe-2.log; the process works in the executable's folder, and programs_ holds
// pointers so earlier references stay valid as it grows.
ProgramProcess& E2eTest::Start(const std::string& executable, const std::vector<std::string>& args) {
  const std::string file = fs::path(executable).filename().string();
  int n = 1;
  while (fs::exists(shot_dir_ + "/" + file + "-" + std::to_string(n) + ".log")) ++n;
  programs_.push_back(std::make_unique<ProgramProcess>());
  ProgramProcess& program = *programs_.back();
  EXPECT_TRUE(program.Start(executable, args, fs::path(executable).parent_path().string(),
                            shot_dir_ + "/" + file + "-" + std::to_string(n) + ".log"))
      << executable;
  return program;
}

// One counter numbers Shot and ShotWhen alike, with two digits, so the folder lists shots in the
// order taken: the seventh is 07-<page>.png.
ScreenImage E2eTest::Shot(const std::string& page) {
  char number[8];
  std::snprintf(number, sizeof number, "%02d", ++shot_count_);
  const std::string path = shot_dir_ + "/" + number + "-" + page + ".png";
  ScreenImage image;
  EXPECT_TRUE(CaptureScreen(display_->Name(), path)) << path;
  EXPECT_TRUE(image.Load(path)) << path;
  return image;
}

// The frame is read through the pointer on each capture, so the caller's window ends with its
// current frame; why keeps the last failing reason for the message.
ScreenImage E2eTest::ShotOfPage(XWindow* window, const std::string& page) {
  std::string why;
  bool drawn = false;
  ScreenImage shot = ShotWhen(
      page,
      [&](const ScreenImage& image) { return WindowFrame(window->id, &window->frame) && PageDrawn(image, window->frame, &why); },
      kWindowWaitMs, &drawn);
  EXPECT_TRUE(drawn) << page << " is not drawn: " << why;
  return shot;
}

// Up to three rounds while the window is shown, each waiting for a fill above the last and below
// the bar's width less 4; a round that times out ends the loop, and at least two readings, such as
// 40 then 120, are needed.
void E2eTest::ExpectBarFilling(const std::string& title, const Box& bar, const std::string& page) {
  std::vector<int> fills;
  for (int n = 0; n < 3 && WindowShown(title); ++n) {
    const int before = fills.empty() ? 0 : fills.back();
    bool moved = false;
    ScreenImage shot = ShotWhen(
        page,
        [&](const ScreenImage& image) {
          const int fill = BarFill(image, bar);
          return fill > before && fill < bar.Width() - 4;
        },
        kWindowWaitMs, &moved);
    if (!moved) break;
    fills.push_back(BarFill(shot, bar));
  }
  EXPECT_GE(fills.size(), 2u) << "the bar of " << title << " was not seen filling";
}

// Captures into one scratch file until ready holds or time runs out; either way the last capture
// is kept under the next number, so a failing case still saves what the screen showed, and met
// tells which happened.
ScreenImage E2eTest::ShotWhen(const std::string& page, const std::function<bool(const ScreenImage&)>& ready,
                              int timeoutMs, bool* met) {
  const std::string scratch = shot_dir_ + "/scratch.png";
  ScreenImage image;
  *met = WaitUntil(
      [&] { return CaptureScreen(display_->Name(), scratch) && image.Load(scratch) && ready(image); }, timeoutMs);
  char number[8];
  std::snprintf(number, sizeof number, "%02d", ++shot_count_);
  std::error_code ignored;
  fs::rename(scratch, shot_dir_ + "/" + number + "-" + page + ".png", ignored);
  return image;
}

std::string E2eTest::SkinZip() const { return SetupDir() + "/skin/skin.zip"; }

// Both layouts are 740 wide; only the heights and the custom section's visibility differ, 460
// folded and 550 open.
LayoutPositions E2eTest::MainPage(bool custom) const {
  // What the main window's custom toggle sets, in both states.
  if (custom)
    return LayoutPositions(SkinZip(), "MxInstallMainWnd.xml", 740, 550,
                           {"VerticalLayoutOverall.height=550", "VerticalLayoutCustom.height=90",
                            "VerticalLayoutCustom.visible=true", "VerticalLayoutDefault.height=460"});
  return LayoutPositions(SkinZip(), "MxInstallMainWnd.xml", 740, 460,
                         {"VerticalLayoutOverall.height=460", "VerticalLayoutCustom.height=0",
                          "VerticalLayoutCustom.visible=false", "VerticalLayoutDefault.height=550"});
}

// Fatal assertions here end only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
// stop the case.
void E2eTest::Click(const XWindow& window, const LayoutPositions& layout, const std::string& control) {
  ASSERT_TRUE(layout.Loaded()) << layout.Error();
  ASSERT_TRUE(layout.Visible(control)) << control << " is not shown in the layout";
  ASSERT_TRUE(ClickIn(window, layout.CentreX(control), layout.CentreY(control))) << control;
}

// A default install: Install on the folded page, then Close on the finished page so the product is
// not started, with exit code 0 required.
void E2eTest::InstallProduct() {
  ProgramProcess& installer = Start(SetupDir() + "/install.exe");
  XWindow main;
  ASSERT_TRUE(WaitForWindow(kMainTitle, kWindowWaitMs, &main)) << installer.Output();
  Shot("main");
  ASSERT_NO_FATAL_FAILURE(Click(main, MainPage(false), "ButtonInstall"));
  XWindow complete;
  ASSERT_TRUE(WaitForWindow(kCompleteTitle, kRunWaitMs, &complete)) << installer.Output();
  Shot("complete");
  ASSERT_NO_FATAL_FAILURE(
      Click(complete, LayoutPositions(SkinZip(), "MxInstallCompleteWnd.xml"), "ButtonClose"));
  ASSERT_EQ(installer.WaitExit(kRunWaitMs), 0) << installer.Output();
}

// Every .log in the work directory whose name starts with prefix, read in name order; a missing
// directory gives an empty result.
std::vector<std::string> E2eTest::Logs(const std::string& prefix) const {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(WorkDir(), ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".log") names.push_back(entry.path().string());
  }
  std::sort(names.begin(), names.end());  // the names carry their UTC stamps
  std::vector<std::string> texts;
  for (const std::string& name : names) texts.push_back(testsupport::ReadHostFile(name));
  return texts;
}

}  // namespace e2e
