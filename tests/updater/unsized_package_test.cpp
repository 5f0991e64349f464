// Package replies that announce no size (the member absent or null, read as
// 0): the real update.exe downloads each package whole, the main and the
// delta package as well as its own.
#include "flow_fixture.h"

#include <filesystem>

#include "archive_maker.h"
#include "machine_root.h"
#include "test_files.h"

namespace updatertest {
namespace {

namespace fs = std::filesystem;

class UnsizedPackageTest : public UpdaterFlowTest {
 protected:
  // Catalogue members that make the service answer for `file` with a reply
  // whose data has no "size".
  std::string ReplyWithoutSize(const std::string& file, int versionCode) {
    Json::Value data;
    data["versionCode"] = versionCode;
    data["versionName"] = std::to_string(versionCode) + ".0";
    data["downloadUrl"] = Service().BaseUrl() + "/files/" + file;
    data["text"] = "";
    data["md5"] = HostFileMd5(Service().Dir() + "/" + file);
    Json::Value reply;
    reply["code"] = 2;
    reply["data"] = data;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return ", \"reply\": " + Json::writeString(builder, Json::Value(Json::writeString(builder, reply)));
  }
};

TEST_F(UnsizedPackageTest, MainAndDeltaPackagesInstall) {
  const std::string big(300000, 'm');
  MakePackage("main_2.7z", {{"ravlo.txt", "version 2"}, {"bin/ravlo.dll", big}});
  MakePackage("delta_5.7z", {{"delta.txt", "delta 5"}});
  WriteCatalogue({1, "", ""}, {2, "", ReplyWithoutSize("main_2.7z", 2)},
                 {5, "delta_5.7z", ", \"size\": null"});

  StartUpdater();
  enginetest::StartRecord(UpdateDir() + "/launch.exe.starts");
  EXPECT_EQ(WaitUpdaterExit(), 0u);

  EXPECT_EQ(testsupport::ReadHostFile(InstallDir() + "/ravlo.txt"), "version 2");
  EXPECT_EQ(testsupport::ReadHostFile(InstallDir() + "/bin/ravlo.dll"), big);
  EXPECT_EQ(testsupport::ReadHostFile(InstallDir() + "/delta.txt"), "delta 5");
  EXPECT_TRUE(HasInOrder(LogMessages(), {"download update_ravlo.7z success.", "unzip update_ravlo.7z success.",
                                         "download update_ravlodelta.7z success.",
                                         "unzip update_ravlodelta.7z success."}));
  std::vector<std::string> forms = StatisticsBodies();
  ASSERT_EQ(forms.size(), 2u);
  for (const std::string& form : forms)
    EXPECT_NE(form.find("&errorCode=0&"), std::string::npos) << form;
}

TEST_F(UnsizedPackageTest, TheUpdatersOwnPackageInstalls) {
  MakePackage("update_2.7z", {{"update.exe", "@standin:launch.exe"}, {"notes.txt", "updater 2"}});
  WriteCatalogue({2, "", ReplyWithoutSize("update_2.7z", 2)}, {1, "", ""}, {1, "", ""});

  StartUpdater();
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  EXPECT_TRUE(HasInOrder(LogMessages(), {"download update_update.7z success.", "unzip update_update.7z success."}));
  // The batch puts the new files in place and starts the new updater.
  enginetest::StartRecord(UpdateDir() + "/update.exe.starts");
  EXPECT_EQ(testsupport::ReadHostFile(UpdateDir() + "/notes.txt"), "updater 2");
  const std::string batch = WorkDir() + "/update.bat";
  EXPECT_TRUE(WaitForChange(WorkDir(), [&] { return !fs::exists(batch); }, 60000)) << "update.bat stays";
  EXPECT_TRUE(WaitForChange(WorkDir(), [] { return MachineProcesses(L"cmd.exe").empty(); }, 30000));
}

}  // namespace
}  // namespace updatertest
