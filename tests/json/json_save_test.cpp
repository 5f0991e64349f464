// What Save writes and what it refuses: a document whose strings are not
// UTF-8 (GBK bytes in a file that loads) is saved as the writer re-encodes
// it; a document whose text would lose members is not written at all.

#include "JsonConfig.h"
#include "Log.h"

#include "case_name.h"
#include "machine_root.h"

#include <json/json.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// "中文" and "渠道" in GBK: not UTF-8.
const std::string GbkChinese = "\xD6\xD0\xCE\xC4";
const std::string GbkChannel = "\xC7\xFE\xB5\xC0";

class JsonSaveTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    DriveC();
    SetLogFile("C:\\save.log");
  }
  std::string Host() const { return DriveC() + "/update.json"; }
  std::string Held() const { return testsupport::ReadHostFile(Host()); }
  std::string Log() const { return testsupport::ReadHostFile(DriveC() + "/save.log"); }
};

// What jsoncpp's writer makes of a string, read back: the reference the
// saved file is held to.
std::string AsWritten(const std::string& text) {
  Json::StyledWriter writer;
  Json::Value back;
  Json::Reader reader;
  EXPECT_TRUE(reader.parse(writer.write(Json::Value(text)), back));
  return back.asString();
}

struct SaveCase {
  std::string name;
  std::string document;
  bool saved;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class JsonSaveCaseTest : public JsonSaveTest, public ::testing::WithParamInterface<SaveCase> {};

// The version is recorded whenever every member survives the writer; the
// file is left byte for byte (with the log line) when one would not.
TEST_P(JsonSaveCaseTest, SavedOrLeftAsItWas) {
  const SaveCase& c = GetParam();
  testsupport::WriteHostFile(Host(), c.document);
  JsonConfig config;
  ASSERT_TRUE(config.Load(L"C:\\update.json"));
  const Json::Value before = config.GetRoot();
  config.SetPackageVersion(L"updateravlo", L"2");
  EXPECT_EQ(config.Save(L""), c.saved);
  if (!c.saved) {
    EXPECT_EQ(Held(), c.document);
    EXPECT_NE(Log().find("update config file error during updating."), std::string::npos);
    return;
  }
  EXPECT_TRUE(Log().empty()) << Log();
  // The saved file loads, with the new version and every member, each
  // string as the writer renders it.
  JsonConfig reread;
  ASSERT_TRUE(reread.Load(L"C:\\update.json")) << Held();
  const Json::Value& saved = reread.GetRoot();
  EXPECT_EQ(saved["updateravlo"]["version"], Json::Value("2"));
  EXPECT_EQ(saved.size(), before.size() + (before.isMember("updateravlo") ? 0u : 1u));
  for (const std::string& name : before.getMemberNames()) {
    if (name == "updateravlo") continue;
    const std::string key = AsWritten(name);
    ASSERT_TRUE(saved.isMember(key)) << name;
    if (before[name].isString()) {
      EXPECT_EQ(saved[key], Json::Value(AsWritten(before[name].asString()))) << name;
    }
  }
  // A second save of what the first wrote changes nothing.
  const std::string first = Held();
  reread.SetPackageVersion(L"updateravlo", L"2");
  EXPECT_TRUE(reread.Save(L""));
  EXPECT_EQ(Held(), first);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, JsonSaveCaseTest,
    ::testing::Values(
        SaveCase{"a gbk value", "{\"note\": \"" + GbkChinese + "\", \"updateravlo\": {\"version\": \"1\"}}", true},
        SaveCase{"a gbk key", "{\"" + GbkChannel + "\": \"x\", \"updateurl\": \"http://h/q\"}", true},
        SaveCase{"gbk inside the package entry",
                 "{\"updateravlo\": {\"packagename\": \"" + GbkChinese + "\", \"version\": \"1\"}}", true},
        SaveCase{"gbk in a list", "{\"list\": [\"" + GbkChinese + "\", 1, {\"" + GbkChannel + "\": null}]}", true},
        SaveCase{"a cut sequence at the end", "{\"tail\": \"abc\xE4\xB8\"}", true},
        // The writer cuts a key at a NUL: the member would be renamed.
        SaveCase{"a key with a nul", "{\"a\\u0000b\": 1}", false},
        SaveCase{"two keys with a nul", "{\"a\\u0000b\": 1, \"a\\u0000c\": 2}", false},
        // Two byte strings the writer re-encodes alike: two members would
        // become one.
        SaveCase{"two gbk keys written alike", "{\"\xD6\xD0\": 1, \"\xD6\x90\": 2}", false},
        SaveCase{"two gbk keys written alike, nested", "{\"o\": {\"\xD6\xD0\": 1, \"\xD6\x90\": 2}}", false}),
    testsupport::CaseName());

// A GBK string keeps nothing from being written: the channel goes into a
// channel.json that held GBK bytes, and a nul inside a value is kept.
TEST_F(JsonSaveTest, SetStringOnAGbkDocumentAndANulInAValue) {
  testsupport::WriteHostFile(Host(), "{\"channel\": \"" + GbkChannel + "\", \"raw\": \"a\\u0000b\"}");
  JsonConfig config;
  ASSERT_TRUE(config.Load(L"C:\\update.json"));
  config.SetString(L"channel", L"partner7");
  ASSERT_TRUE(config.Save(L""));
  JsonConfig reread;
  ASSERT_TRUE(reread.Load(L"C:\\update.json"));
  EXPECT_EQ(reread.GetRoot()["channel"], Json::Value("partner7"));
  EXPECT_EQ(reread.GetRoot()["raw"], Json::Value(std::string("a\0b", 3)));
}

// A read-only file, or a read-only .tmp left by a cut save, never keeps the
// version from being recorded; a file in use still does.
TEST_F(JsonSaveTest, ReadOnlyFileAndLeftoverAreReplaced) {
  testsupport::WriteHostFile(Host(), "{\"updateravlo\": {\"version\": \"1\"}}");
  testsupport::WriteHostFile(Host() + ".tmp", "cut");
  ASSERT_TRUE(SetFileAttributesW(L"C:\\update.json", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesW(L"C:\\update.json.tmp", FILE_ATTRIBUTE_READONLY));
  JsonConfig config;
  ASSERT_TRUE(config.Load(L"C:\\update.json"));
  config.SetPackageVersion(L"updateravlo", L"2");
  ASSERT_TRUE(config.Save(L""));
  JsonConfig reread;
  ASSERT_TRUE(reread.Load(L"C:\\update.json"));
  EXPECT_EQ(reread.GetRoot()["updateravlo"]["version"], Json::Value("2"));
  EXPECT_EQ(GetFileAttributesW(L"C:\\update.json.tmp"), INVALID_FILE_ATTRIBUTES);

  HANDLE held = CreateFileW(L"C:\\update.json", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  reread.SetPackageVersion(L"updateravlo", L"3");
  EXPECT_FALSE(reread.Save(L""));
  CloseHandle(held);
  EXPECT_NE(Held().find("\"2\""), std::string::npos);
}

// A file whose path is legal is replaced whatever its length: its
// "<path>.tmp" may pass MAX_PATH where the path does not.
TEST_F(JsonSaveTest, AFileOfEveryLegalLengthIsReplaced) {
  for (size_t length : {255u, 256u, 259u}) {
    SCOPED_TRACE(length);
    const std::string folder(length - std::string("C:\\\\update.json").size(), 'd');
    const std::wstring path = L"C:\\" + std::wstring(folder.begin(), folder.end()) + L"\\update.json";
    ASSERT_EQ(path.size(), length);
    testsupport::WriteHostFile(DriveC() + "/" + folder + "/update.json", "{\"updateravlo\": {\"version\": \"1\"}}");
    JsonConfig config;
    ASSERT_TRUE(config.Load(path));
    config.SetPackageVersion(L"updateravlo", L"2");
    ASSERT_TRUE(config.Save(L""));
    JsonConfig reread;
    ASSERT_TRUE(reread.Load(path));
    EXPECT_EQ(reread.GetRoot()["updateravlo"]["version"], Json::Value("2"));
    EXPECT_FALSE(std::filesystem::exists(DriveC() + "/" + folder + "/update.json.tmp"));
  }
}

}  // namespace
