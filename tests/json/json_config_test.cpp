// Reading install.json and update.json: loading, the conversion rules, the
// lists, the package entries and their errors.

#include "JsonConfig.h"
#include "Log.h"

#include "machine_root.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class JsonConfigTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    DriveC();
    SetLogFile("C:\\logs\\test.log");
    testsupport::WriteHostFile(DriveC() + "/logs/test.log", "");
  }
  // Writes C:\cfg\<name> and returns its Windows path.
  std::wstring Write(const std::string& content, const std::string& name = "config.json") {
    testsupport::WriteHostFile(DriveC() + "/cfg/" + name, content);
    return L"C:\\cfg\\" + std::wstring(name.begin(), name.end());
  }
  // The messages of the log, without their time stamps.
  std::vector<std::string> LogMessages() {
    std::vector<std::string> messages;
    std::string log = testsupport::ReadHostFile(DriveC() + "/logs/test.log");
    size_t start = 0, end;
    while ((end = log.find("\r\n", start)) != std::string::npos) {
      std::string line = log.substr(start, end - start);
      size_t gap = line.find("    ");
      messages.push_back(gap == std::string::npos ? line : line.substr(gap + 4));
      start = end + 2;
    }
    return messages;
  }
  JsonConfig& Loaded(const std::string& content) {
    EXPECT_TRUE(config_.Load(Write(content))) << content;
    return config_;
  }

  JsonConfig config_;
};

TEST_F(JsonConfigTest, LoadKeepsPathWithBackslashesAndParsesPermissively) {
  struct Case {
    std::string content;
    bool parses;
    std::string url;  // "url" read afterwards, when it parses
  } cases[] = {
      {"{\"url\": \"a\"}", true, "a"},
      {"\xEF\xBB\xBF{\"url\": \"bom\"}", true, "bom"},
      // White space in front is no byte-order mark: nothing is dropped.
      {"\n{\"url\": \"newline\"}", true, "newline"},
      {"  \r\n\t{\"url\": \"blanks\"}", true, "blanks"},
      {"{ // a comment\n \"url\": /* another */ \"commented\"}", true, "commented"},
      {"{\"url\": \"first\"} {\"url\": \"second\"}", true, "first"},
      {"[1, 2]", true, ""},
      {"", false, ""},
      {"{\"url\": ", false, ""},
      {"<html>not json</html>", false, ""},
      {"\xEF\xBB", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    JsonConfig config;
    ASSERT_EQ(config.Load(Write(c.content)), c.parses);
    if (c.parses && !c.url.empty()) {
      std::wstring url;
      EXPECT_TRUE(config.GetConfigByName(L"url", url));
      EXPECT_EQ(url, std::wstring(c.url.begin(), c.url.end()));
    }
  }
  JsonConfig missing;
  EXPECT_FALSE(missing.Load(L"C:/cfg/sub/missing.json"));
  EXPECT_EQ(missing.GetPath(), L"C:\\cfg\\sub\\missing.json");
  EXPECT_TRUE(LogMessages().empty());
}

TEST_F(JsonConfigTest, LoadReadsAFileOthersHoldOpenAndAnyWidePath) {
  std::wstring path = Write("{\"url\": \"held\"}");
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              NULL);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  JsonConfig config;
  EXPECT_TRUE(config.Load(path));
  CloseHandle(writer);

  // A name the ANSI code page cannot hold.
  WriteMachineJson("{\"ansiCodePage\": 1252}");
  testsupport::WriteHostFile(DriveC() + "/cfg/\xE9\x85\x8D\xE7\xBD\xAE.json", "{\"url\": \"wide\"}");
  JsonConfig wide;
  ASSERT_TRUE(wide.Load(L"C:\\cfg\\配置.json"));
  std::wstring url;
  EXPECT_TRUE(wide.GetConfigByName(L"url", url));
  EXPECT_EQ(url, L"wide");
}

TEST_F(JsonConfigTest, GetConfigByNameReadsStringsByTheConversionRule) {
  JsonConfig& config = Loaded(
      R"({"text": "Vantorix \u5b89\u88c5", "yes": true, "no": false, "nothing": null,
          "int": 5, "real": 1.5, "list": [], "object": {}})");
  struct Case {
    const wchar_t* key;
    bool ok;
    std::wstring value;
  } cases[] = {
      {L"text", true, L"Vantorix 安装"}, {L"yes", true, L"true"},      {L"no", true, L"false"},
      {L"nothing", true, L""},           {L"absent", true, L""},       {L"int", false, L"kept"},
      {L"real", false, L"kept"},         {L"list", false, L"kept"},    {L"object", false, L"kept"},
  };
  int errors = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::wstring value = L"kept";
    EXPECT_EQ(config.GetConfigByName(c.key, value), c.ok);
    EXPECT_EQ(value, c.value);
    if (!c.ok) errors++;
  }
  // A missing key is added to the document as null.
  EXPECT_TRUE(config.GetRoot().isMember("absent"));
  EXPECT_TRUE(config.GetRoot()["absent"].isNull());
  EXPECT_EQ(LogMessages(), std::vector<std::string>(errors, "GetConfigByName by string type json parse error."));
}

TEST_F(JsonConfigTest, GetConfigByNameOnANonObjectRootIsATypeError) {
  JsonConfig& config = Loaded("[\"a\"]");
  std::wstring value = L"kept";
  EXPECT_FALSE(config.GetConfigByName(L"url", value));
  EXPECT_EQ(value, L"kept");
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"GetConfigByName by string type json parse error."});
}

TEST_F(JsonConfigTest, ShortcutListsAreAppended) {
  struct Case {
    std::string json;
    bool ok;
    size_t appended;
  } cases[] = {
      {R"({"shortcut": []})", true, 0},
      {R"({})", true, 0},
      {R"({"shortcut": {}})", true, 0},
      {R"({"shortcut": "text"})", true, 0},
      {R"({"shortcut": [{"id": "desktop"}, null]})", true, 2},
      {R"({"shortcut": [{"id": "a"}, 7]})", false, 1},
      {R"({"shortcut": [{"id": 1}]})", false, 0},
      {R"({"shortcut": {"id": "desktop"}})", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    JsonConfig config;
    ASSERT_TRUE(config.Load(Write(c.json)));
    std::list<ShortcutItem> items(1);  // one item already there
    EXPECT_EQ(config.GetShortcuts(items), c.ok);
    EXPECT_EQ(items.size(), 1 + c.appended);
  }
  EXPECT_EQ(LogMessages(), std::vector<std::string>(3, "GetShortcuts json parse error."));
}

TEST_F(JsonConfigTest, ShortcutItemsCarryTheirFieldsAndRepeatOnASecondCall) {
  JsonConfig& config = Loaded(R"({"shortcut": [
      {"id": "desktop", "location": "%DESKTOP%", "icon": "ravlo.ico", "name": "维度", "extra": 1},
      null]})");
  std::list<ShortcutItem> items;
  ASSERT_TRUE(config.GetShortcuts(items));
  ASSERT_EQ(items.size(), 2u);
  const ShortcutItem& first = items.front();
  EXPECT_EQ(first.id, L"desktop");
  EXPECT_EQ(first.location, L"%DESKTOP%");
  EXPECT_EQ(first.icon, L"ravlo.ico");
  EXPECT_EQ(first.name, L"维度");
  const ShortcutItem& second = items.back();
  EXPECT_TRUE(second.id.empty() && second.location.empty() && second.icon.empty() && second.name.empty());
  ASSERT_TRUE(config.GetShortcuts(items));
  EXPECT_EQ(items.size(), 4u);
}

TEST_F(JsonConfigTest, ExecuteStageIsReadByTheIntegerRule) {
  struct Case {
    std::string stage;  // JSON text of "stage", empty for none
    bool ok;
    int32_t value;
  } cases[] = {
      {"1", true, 1},
      {"2", true, 2},
      {"1.9", true, 1},
      {"-1.9", true, -1},
      {"1e3", true, 1000},
      {"true", true, 1},
      {"false", true, 0},
      {"null", true, 0},
      {"", true, 0},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"2147483647.5", false, 0},
      {"\"1\"", false, 0},
      {"[1]", false, 0},
      {"{}", false, 0},
  };
  int errors = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    std::string element = "{\"id\": \"a\", \"location\": \"b\", \"param\": \"/s\"" +
                          (c.stage.empty() ? std::string() : ", \"stage\": " + c.stage) + "}";
    JsonConfig config;
    ASSERT_TRUE(config.Load(Write("{\"execute\": [" + element + "]}")));
    std::list<ExecuteItem> items;
    EXPECT_EQ(config.GetExecutes(items), c.ok);
    if (c.ok) {
      ASSERT_EQ(items.size(), 1u);
      EXPECT_EQ(items.front().stage, c.value);
      EXPECT_EQ(items.front().id, L"a");
      EXPECT_EQ(items.front().location, L"b");
      EXPECT_EQ(items.front().param, L"/s");
    } else {
      EXPECT_TRUE(items.empty());
      errors++;
    }
  }
  EXPECT_EQ(LogMessages(), std::vector<std::string>(errors, "GetExecutes json parse error. "));
}

TEST_F(JsonConfigTest, PackageInfoHandsTypeErrorsToTheCaller) {
  JsonConfig& config = Loaded(R"({"good": {"packagename": "ravlo", "version": "7"},
      "numbered": {"packagename": "ravlo", "version": 3}, "text": "x"})");
  PackageVersion package;
  EXPECT_TRUE(config.GetPackageInfo(L"good", package));
  EXPECT_EQ(package.packageName, L"ravlo");
  EXPECT_EQ(package.version, L"7");

  PackageVersion absent = {L"old", L"old"};
  EXPECT_TRUE(config.GetPackageInfo(L"absent", absent));
  EXPECT_EQ(absent.packageName, L"");
  EXPECT_EQ(absent.version, L"");

  PackageVersion numbered = {L"old", L"old"};
  EXPECT_THROW(config.GetPackageInfo(L"numbered", numbered), Json::LogicError);
  EXPECT_EQ(numbered.packageName, L"ravlo");
  EXPECT_EQ(numbered.version, L"old");
  EXPECT_THROW(config.GetPackageInfo(L"text", numbered), Json::LogicError);
  EXPECT_TRUE(LogMessages().empty());
}

TEST_F(JsonConfigTest, ReadUpdateConfigCases) {
  const UpdateConfig before = {{L"oldU", L"oldU"}, {L"oldM", L"oldM"}, {L"oldD", L"oldD"}, L"oldUrl"};
  struct Case {
    const char* name;
    std::string json;  // empty: no file
    bool ok;
    UpdateConfig after;
  } cases[] = {
      {"complete",
       R"({"updateurl": "http://svc/q", "updateupdate": {"packagename": "u", "version": "1"},
           "updateravlo": {"packagename": "m", "version": "2"},
           "updateravlodelta": {"packagename": "d", "version": "3"}, "other": 1})",
       true, {{L"u", L"1"}, {L"m", L"2"}, {L"d", L"3"}, L"http://svc/q"}},
      {"only url and updater",
       R"({"updateurl": "http://svc/q", "updateupdate": {"packagename": "u", "version": "1"}})",
       true, {{L"u", L"1"}, {L"", L""}, {L"", L""}, L"http://svc/q"}},
      {"numeric url is only logged",
       R"({"updateurl": 5, "updateupdate": {"packagename": "u", "version": "1"}})",
       true, {{L"u", L"1"}, {L"", L""}, {L"", L""}, L"oldUrl"}},
      {"numeric main version",
       R"({"updateurl": "http://svc/q", "updateupdate": {"packagename": "u", "version": "1"},
           "updateravlo": {"packagename": "m", "version": 3}})",
       false, {{L"u", L"1"}, {L"m", L"oldM"}, {L"oldD", L"oldD"}, L"http://svc/q"}},
      {"not json", "{{{", false, before},
      {"missing file", "", false, before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring path = L"C:\\cfg\\absent.json";
    if (!c.json.empty()) path = Write(c.json, "update.json");
    UpdateConfig config = before;
    EXPECT_EQ(ReadUpdateConfig(path, config), c.ok);
    EXPECT_EQ(config.updater.packageName, c.after.updater.packageName);
    EXPECT_EQ(config.updater.version, c.after.updater.version);
    EXPECT_EQ(config.main.packageName, c.after.main.packageName);
    EXPECT_EQ(config.main.version, c.after.main.version);
    EXPECT_EQ(config.delta.packageName, c.after.delta.packageName);
    EXPECT_EQ(config.delta.version, c.after.delta.version);
    EXPECT_EQ(config.updateUrl, c.after.updateUrl);
  }
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"GetConfigByName by string type json parse error."});
}

}  // namespace
