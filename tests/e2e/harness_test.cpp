// The end-to-end harness on its own: the private display and its
// screenshots, the controls' places read from the skin, and the sample
// product the service offers.
#include "e2e_fixture.h"
#include "json_text.h"
#include "run_program.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/wait.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace e2e;

namespace {

// One file of a 7z archive, as 7zz prints it.
std::string ArchiveFile(const std::string& archive, const std::string& name) {
  std::string output;
  const int status = testsupport::RunProgram({"/usr/bin/7zz", "e", "-so", archive, name}, &output, 60000);
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << archive << " " << name;
  return output;
}

class HarnessTest : public E2eTest {};

TEST_F(HarnessTest, ScreenshotsOfThePrivateDisplayAreKeptAndRead) {
  ASSERT_FALSE(Display().Name().empty());
  ScreenImage shot = Shot("empty-screen");
  EXPECT_EQ(shot.Width(), Display().Width());
  EXPECT_EQ(shot.Height(), Display().Height());
  EXPECT_TRUE(fs::exists(ShotDir() + "/01-empty-screen.png"));
  // Nothing is drawn on an empty display: one colour throughout.
  EXPECT_EQ(shot.DistinctColours(Box{0, 0, shot.Width(), shot.Height()}), 1);
  EXPECT_FALSE(WindowShown(kMainTitle));
}

TEST_F(HarnessTest, ControlPlacesFollowTheMainPageSections) {
  LayoutPositions collapsed = MainPage(false);
  ASSERT_TRUE(collapsed.Loaded()) << collapsed.Error();
  EXPECT_EQ(collapsed.Width(), 740);
  EXPECT_EQ(collapsed.Height(), 460);
  for (const char* name : {"ButtonInstall", "ButtonClose", "CheckBoxAgreeProtocal", "ButtonProtocal", "ButtonCustom"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(collapsed.Visible(name));
    const Box box = collapsed.Rect(name);
    EXPECT_GT(box.Width(), 0);
    EXPECT_GT(box.Height(), 0);
    EXPECT_GE(box.left, 0);
    EXPECT_LE(box.right, 740);
    EXPECT_LE(box.bottom, 460);
  }
  EXPECT_TRUE(collapsed.Has("ButtonBrowser"));
  EXPECT_FALSE(collapsed.Visible("ButtonBrowser"));
  EXPECT_FALSE(collapsed.Visible("EditDirectory"));

  LayoutPositions custom = MainPage(true);
  ASSERT_TRUE(custom.Loaded()) << custom.Error();
  ASSERT_TRUE(custom.Visible("ButtonBrowser"));
  ASSERT_TRUE(custom.Visible("EditDirectory"));
  // The custom section lies below the default page, inside the taller window.
  EXPECT_GE(custom.Rect("ButtonBrowser").top, 460);
  EXPECT_LE(custom.Rect("ButtonBrowser").bottom, 550);
  EXPECT_EQ(custom.CentreX("ButtonInstall"), collapsed.CentreX("ButtonInstall"));
  EXPECT_EQ(custom.CentreY("ButtonInstall"), collapsed.CentreY("ButtonInstall"));

  // The framework's folder chooser: its rows lie inside its list.
  LayoutPositions chooser = LayoutPositions::FolderDialog();
  ASSERT_TRUE(chooser.Loaded()) << chooser.Error();
  for (const char* name : {"ListFolders", "ButtonOk", "ButtonCancel", "ButtonUp"}) EXPECT_TRUE(chooser.Visible(name)) << name;
  const Box list = chooser.Rect("ListFolders");
  const int first = chooser.RowCentreY("ListFolders", 0);
  const int second = chooser.RowCentreY("ListFolders", 1);
  EXPECT_GT(first, list.top);
  EXPECT_GT(second, first);
  EXPECT_LT(second, list.bottom);
}

TEST_F(HarnessTest, LayoutToolRefusesWhatItCannotPlace) {
  const std::string tool = std::string(RAVLO_BUILD_DIR) + "/bin/layoutpos";
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const std::vector<Case> cases = {
      {{SkinZip(), "NoSuchLayout.xml"}, 1},
      {{SetupDir() + "/skin/missing.zip", "MxInstallMainWnd.xml"}, 1},
      {{SkinZip(), "MxInstallMainWnd.xml", "--set", "NoSuchControl.visible=true"}, 1},
      {{SkinZip(), "MxInstallMainWnd.xml", "--centre", "ButtonBrowser"}, 1},  // hidden when collapsed
      {{SkinZip(), "MxInstallMainWnd.xml", "--set", "novalue"}, 2},
      {{SkinZip(), "MxInstallMainWnd.xml", "--size", "0,10"}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{tool};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string output;
    const int status = testsupport::RunProgram(args, &output, 60000, true);
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args.back() << ": " << output;
    EXPECT_FALSE(output.empty()) << c.args.back();
  }
  std::string output;
  const int status =
      testsupport::RunProgram({tool, SkinZip(), "MxInstallMainWnd.xml", "--centre", "ButtonInstall"}, &output, 60000);
  ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const LayoutPositions page = MainPage(false);
  EXPECT_EQ(output, std::to_string(page.CentreX("ButtonInstall")) + " " +
                        std::to_string(page.CentreY("ButtonInstall")) + "\n");
}

TEST_F(HarnessTest, SampleProductPointsAtThisService) {
  const std::string dir = Service().Dir();
  // Every catalogue names packages that lie in the folder.
  for (const char* variant : {"install", "update"}) {
    SCOPED_TRACE(variant);
    const Json::Value catalogue =
        JsonOf(testsupport::ReadHostFile(dir + "/catalogue-" + std::string(variant) + ".json"), variant);
    ASSERT_TRUE(catalogue["packages"].isObject());
    for (const std::string& name : catalogue["packages"].getMemberNames())
      EXPECT_TRUE(fs::is_regular_file(dir + "/" + catalogue["packages"][name]["file"].asString())) << name;
  }
  EXPECT_EQ(testsupport::ReadHostFile(dir + "/catalogue.json"),
            testsupport::ReadHostFile(dir + "/catalogue-install.json"));
  const Json::Value update = JsonOf(testsupport::ReadHostFile(dir + "/catalogue-update.json"), "catalogue");
  EXPECT_EQ(update["packages"]["ravlo"]["versionCode"].asInt(), 108);
  EXPECT_EQ(update["packages"]["ravlodelta"]["versionCode"].asInt(), 2);
  EXPECT_EQ(update["packages"]["update"]["versionCode"].asInt(), 1);

  // The product's update.json inside each main package asks this service.
  for (const char* package : {"main_1.0.7.7z", "main_1.0.8.7z"}) {
    SCOPED_TRACE(package);
    const Json::Value config = JsonOf(ArchiveFile(dir + "/" + package, "resources/cplus-module/update.json"), package);
    EXPECT_EQ(config["updateurl"].asString(), Service().QueryUrl());
    EXPECT_EQ(config["updateravlodelta"]["packagename"].asString(), "ravlodelta");
  }
  EXPECT_EQ(ArchiveFile(dir + "/main_1.0.8.7z", "doc/readme.txt"), "Vantorix 1.0.8\n");
  EXPECT_EQ(ArchiveFile(dir + "/delta_1.0.8.2.7z", "doc/patch.txt"), "patch 2\n");

  // The installer folder asks it too.
  const Json::Value install = JsonOf(testsupport::ReadHostFile(SetupDir() + "/install.json"), "install.json");
  EXPECT_EQ(install["url"].asString(), Service().BaseUrl());
  EXPECT_EQ(install["mainapp"].asString(), "ravlo.exe");
  const Json::Value setupUpdate = JsonOf(testsupport::ReadHostFile(SetupDir() + "/update.json"), "update.json");
  EXPECT_EQ(setupUpdate["updateurl"].asString(), Service().QueryUrl());
  for (const char* file : {"7z.dll", "launch.exe", "unins.exe", "skin/skin.zip", "channel.json"})
    EXPECT_TRUE(fs::exists(SetupDir() + "/" + file)) << file;
}

}  // namespace
