// JsonConfig's writing operations on real files, and the phone number read
// from the product's settings file.
#include "JsonConfig.h"

#include <json/json.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "Log.h"
#include "UpdateResult.h"
#include "case_name.h"
#include "log_lines.h"
#include "machine_root.h"

namespace {

class JsonWriteTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    DriveC();
    SetLogFile("C:\\json.log");
  }
  // Host maps a name under C: to its host path, Held reads that file's bytes whole, and Parsed
  // reads and parses it; a parse failure is recorded as a test failure but still returns the
  // (null) value, so later expectations run on it.
  std::string Host(const std::string& name) const { return DriveC() + "/" + name; }
  std::string Held(const std::string& name) const { return testsupport::ReadHostFile(Host(name)); }
  Json::Value Parsed(const std::string& name) const {
    Json::Value value;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(Held(name), value)) << Held(name);
    return value;
  }
  // Splits the updater's log, named json.log on C: by SetUp, into messages for exact comparison.
  std::vector<std::string> LogMessages() const {
    return testsupport::LogMessages(testsupport::ReadHostFile(Host("json.log")));
  }
};

// The original starts with a byte order mark, and the expected text starts with '{', so the saved
// file drops it.
TEST_F(JsonWriteTest, SaveWritesStyledTextWithCrLfAndNoByteOrderMark) {
  testsupport::WriteHostFile(Host("update.json"), "\xEF\xBB\xBF{\"updateurl\": \"http://x/q\"}");
  JsonConfig config;
  ASSERT_TRUE(config.Load(L"C:/update.json"));
  EXPECT_TRUE(config.SetString(L"channel", L"渠道"));
  // An empty path saves back to the file that was loaded.
  EXPECT_TRUE(config.Save(L""));
  // jsoncpp's styled text writes characters beyond ASCII as \u escapes.
  EXPECT_EQ(Held("update.json"), "{\r\n   \"channel\" : \"\\u6e20\\u9053\",\r\n   \"updateurl\" : \"http://x/q\"\r\n}\r\n");
  EXPECT_EQ(Parsed("update.json")["channel"], Json::Value("\xE6\xB8\xA0\xE9\x81\x93"));
}

// The version starts as the number 3 and must come back as the string "1234", while packagename
// and extra inside the same package object survive.
TEST_F(JsonWriteTest, SetPackageVersionKeepsTheOtherMembersAndWritesAString) {
  testsupport::WriteHostFile(Host("update.json"),
                             R"({"updateravlo": {"packagename": "ravlo", "version": 3, "extra": [1]},
                                 "updateurl": "u", "other": {"a": 1}})");
  JsonConfig config;
  ASSERT_TRUE(config.Load(L"C:\\update.json"));
  EXPECT_TRUE(config.SetPackageVersion(L"updateravlo", L"1234"));
  EXPECT_TRUE(config.SetPackageVersion(L"updateravlodelta", L"7"));
  EXPECT_TRUE(config.Save(L""));
  Json::Value saved = Parsed("update.json");
  EXPECT_EQ(saved["updateravlo"]["version"], Json::Value("1234"));
  EXPECT_EQ(saved["updateravlo"]["packagename"], Json::Value("ravlo"));
  EXPECT_EQ(saved["updateravlo"]["extra"][0], Json::Value(1));
  EXPECT_EQ(saved["updateravlodelta"].getMemberNames(), std::vector<std::string>{"version"});
  EXPECT_EQ(saved["updateravlodelta"]["version"], Json::Value("7"));
  EXPECT_EQ(saved["updateurl"], Json::Value("u"));
  EXPECT_EQ(saved["other"]["a"], Json::Value(1));
}

// The failed Load still leaves the path remembered, so the first Save fails only because C:\new is
// missing and the second succeeds there.
TEST_F(JsonWriteTest, SaveAfterAFailedLoadCreatesTheFileWithWhatWasSet) {
  JsonConfig config;
  EXPECT_FALSE(config.Load(L"C:\\new\\channel.json"));
  config.SetString(L"channel", L"pcclient");
  // No directory is made.
  EXPECT_FALSE(config.Save(L""));
  std::filesystem::create_directories(Host("new"));
  EXPECT_TRUE(config.Save(L""));
  EXPECT_EQ(Parsed("new/channel.json")["channel"], Json::Value("pcclient"));
  // Exactly one member means nothing from the failed load leaked into the new file.
  EXPECT_EQ(Parsed("new/channel.json").size(), 1u);
}

// kept.json does not exist, yet the loaded object still saves there and ignores C:\other.json; an
// object never loaded has no path, so Save("") fails until a path is given.
TEST_F(JsonWriteTest, AGivenPathIsUsedOnlyByAnObjectWithoutOne) {
  JsonConfig loaded;
  loaded.Load(L"C:\\kept.json");
  loaded.SetString(L"a", L"1");
  EXPECT_TRUE(loaded.Save(L"C:\\other.json"));
  EXPECT_TRUE(std::filesystem::exists(Host("kept.json")));
  EXPECT_FALSE(std::filesystem::exists(Host("other.json")));

  JsonConfig fresh;
  fresh.SetString(L"b", L"2");
  EXPECT_FALSE(fresh.Save(L""));
  EXPECT_TRUE(fresh.Save(L"C:\\other.json"));
  EXPECT_EQ(Parsed("other.json")["b"], Json::Value("2"));
}

TEST_F(JsonWriteTest, EmptyKeysChangeNothing) {
  testsupport::WriteHostFile(Host("c.json"), R"({"x": "1"})");
  JsonConfig config;
  ASSERT_TRUE(config.Load(L"C:\\c.json"));
  // Both setters report success for an empty key while adding no member.
  EXPECT_TRUE(config.SetString(L"", L"v"));
  EXPECT_TRUE(config.SetPackageVersion(L"", L"v"));
  EXPECT_EQ(config.GetRoot().getMemberNames(), std::vector<std::string>{"x"});
}

// Documents the setters cannot change: the JSON library's error reaches the
// caller, and nothing is written.
struct TypeErrorCase {
  std::string name;
  std::string document;
  bool packageVersion;  // else SetString
};

void PrintTo(const TypeErrorCase& c, std::ostream* os) { *os << c.name; }

class JsonWriteTypeErrorTest : public JsonWriteTest, public ::testing::WithParamInterface<TypeErrorCase> {};

// The setter throws before any Save, so the file's bytes stay exactly as written.
TEST_P(JsonWriteTypeErrorTest, SetterThrows) {
  testsupport::WriteHostFile(Host("u.json"), GetParam().document);
  JsonConfig config;
  ASSERT_TRUE(config.Load(L"C:\\u.json"));
  if (GetParam().packageVersion)
    EXPECT_THROW(config.SetPackageVersion(L"updateupdate", L"2"), Json::LogicError);
  else
    EXPECT_THROW(config.SetString(L"channel", L"x"), Json::LogicError);
  EXPECT_EQ(Held("u.json"), GetParam().document);
}

// Each document gives the setter a root or package member that is not an object: an array or
// string root, or updateupdate as a number or array.
INSTANTIATE_TEST_SUITE_P(Documents, JsonWriteTypeErrorTest,
                         ::testing::Values(TypeErrorCase{"array root, version", "[1, 2]", true},
                                           TypeErrorCase{"string root, channel", "\"text\"", false},
                                           TypeErrorCase{"package is a number", R"({"updateupdate": 5})", true},
                                           TypeErrorCase{"package is an array", R"({"updateupdate": []})", true}),
                         testsupport::CaseName());

// A file that is there but does not load is never replaced by the few
// members a run sets; one that loaded is saved so that it loads again.
struct DamagedCase {
  std::string name;
  std::string document;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class JsonSaveDamagedTest : public JsonWriteTest, public ::testing::WithParamInterface<DamagedCase> {};

// Load's result is ignored on purpose; whether the text failed to load or would not read back the
// same, Save returns false, leaves no update.json.tmp, and logs exactly one line.
TEST_P(JsonSaveDamagedTest, TheFileStaysAsItWasWithTheLogLine) {
  testsupport::WriteHostFile(Host("update.json"), GetParam().document);
  JsonConfig config;
  config.Load(L"C:\\update.json");
  config.SetPackageVersion(L"updateupdate", L"2");
  EXPECT_FALSE(config.Save(L""));
  EXPECT_EQ(Held("update.json"), GetParam().document);
  EXPECT_FALSE(std::filesystem::exists(Host("update.json.tmp")));
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"update config file error during updating."});
}

// Nested(2) gives "[[]]"; at 1200 the brackets nest far deeper than any real settings file.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

INSTANTIATE_TEST_SUITE_P(
    Files, JsonSaveDamagedTest,
    ::testing::Values(DamagedCase{"cut", R"({"updateurl": "http://x/q", "updateravlo": {"packagename": "ra)"},
                      DamagedCase{"not json", "<html>portal</html>"},
                      DamagedCase{"nested 1200 deep", "{\"a\": " + Nested(1200) + "}"},
                      // jsoncpp's writer cuts a key at a NUL: two members would become one.
                      DamagedCase{"keys with a nul", std::string("{\"a\\u0000b\": 1, \"a\\u0000c\": 2}")}),
    testsupport::CaseName());

// The comment in the source must not reappear in the output, while zz keeps its value alongside
// the new version.
TEST_F(JsonWriteTest, ACommentIsNotCarriedIntoTheSavedText) {
  // A line comment ending in a blank once swallowed the closing brace.
  testsupport::WriteHostFile(Host("update.json"), "{\"zz\":1 // x \n}");
  JsonConfig config;
  ASSERT_TRUE(config.Load(L"C:\\update.json"));
  config.SetPackageVersion(L"updateravlo", L"5");
  ASSERT_TRUE(config.Save(L""));
  EXPECT_EQ(Held("update.json").find("//"), std::string::npos);
  Json::Value saved = Parsed("update.json");
  EXPECT_EQ(saved["zz"], Json::Value(1));
  EXPECT_EQ(saved["updateravlo"]["version"], Json::Value("5"));
}

// A write that fails half way (a file-size limit standing in for a full
// disk or a quota) leaves the original byte for byte.
TEST_F(JsonWriteTest, AWriteThatFailsLeavesTheOriginalFile) {
  // About 250 bytes, well past the 100-byte file-size limit set in the child, so writing the new
  // text must fail part way.
  const std::string original =
      "{\r\n   \"updateravlo\" : {\r\n      \"packagename\" : \"ravlo\",\r\n      \"version\" : \"1\"\r\n   },\r\n"
      "   \"updateravlodelta\" : {\r\n      \"packagename\" : \"ravlodelta\",\r\n      \"version\" : \"1\"\r\n   },\r\n"
      "   \"updateurl\" : \"http://127.0.0.1:8080/pc/package/query\"\r\n}\r\n";
  testsupport::WriteHostFile(Host("update.json"), original);
  // The limit is set in a forked child so that it binds only that process and not the test runner.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // SIGXFSZ is ignored so that a write past the limit fails with an error instead of killing the
    // child.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    JsonConfig config;
    bool saved = config.Load(L"C:\\update.json") && config.SetPackageVersion(L"updateravlo", L"2") &&
                 config.Save(L"");
    // The exit code is inverted: 0 means some step failed, as expected, and 1 means the save
    // claimed success. _exit skips the test framework's exit handlers in the child.
    _exit(saved ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
  // Together with the absent .tmp file, this shows the save wrote elsewhere first and never
  // touched the original.
  EXPECT_EQ(Held("update.json"), original);
  EXPECT_FALSE(std::filesystem::exists(Host("update.json.tmp")));
}

// The phone number of the product's settings file.
struct PhoneCase {
  std::string name;
  std::string settings;
  // The value ParsePhoneNumber gives for the text read, or for "" when the read fails.
  int64_t phone;
  // Set only when phoneNumber is present but neither a string nor null; then GetPhoneNumber
  // returns false and logs one line.
  bool typeErrorLogged;
};

void PrintTo(const PhoneCase& c, std::ostream* os) { *os << c.name; }

class PhoneNumberTest : public JsonWriteTest, public ::testing::WithParamInterface<PhoneCase> {};

TEST_P(PhoneNumberTest, ReadsAsTheCaseSays) {
  testsupport::WriteHostFile(Host("config.json"), GetParam().settings);
  JsonConfig config;
  config.Load(L"C:\\config.json");
  std::string text = "unchanged";
  // text is seeded with "unchanged" to show that a failed read leaves the output argument
  // untouched.
  bool read = config.GetPhoneNumber(text);
  EXPECT_EQ(read, !GetParam().typeErrorLogged);
  // For a failed read the empty string is parsed, giving 0, so every case compares a number.
  EXPECT_EQ(ParsePhoneNumber(read ? text : ""), GetParam().phone);
  std::vector<std::string> lines = LogMessages();
  if (GetParam().typeErrorLogged) {
    EXPECT_EQ(lines, std::vector<std::string>{"GetExecutes json parse error. "});
    EXPECT_EQ(text, "unchanged");
  } else {
    EXPECT_TRUE(lines.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PhoneNumberTest,
    ::testing::Values(
        PhoneCase{"string", R"({"ui": {"auth": {"phoneNumber": "13800138000"}}})", 13800138000LL, false},
        PhoneCase{"trailing letters", R"({"ui": {"auth": {"phoneNumber": " +138abc"}}})", 138, false},
        PhoneCase{"negative", R"({"ui": {"auth": {"phoneNumber": "-5"}}})", -5, false},
        PhoneCase{"no digits", R"({"ui": {"auth": {"phoneNumber": "abc"}}})", 0, false},
        PhoneCase{"beyond 64 bits", R"({"ui": {"auth": {"phoneNumber": "99999999999999999999"}}})", 0, false},
        PhoneCase{"largest", R"({"ui": {"auth": {"phoneNumber": "9223372036854775807"}}})", INT64_MAX, false},
        PhoneCase{"null", R"({"ui": {"auth": {"phoneNumber": null}}})", 0, false},
        PhoneCase{"missing auth", R"({"ui": {}})", 0, false},
        PhoneCase{"ui is a string", R"({"ui": "signed out"})", 0, false},
        PhoneCase{"auth is an array", R"({"ui": {"auth": [1]}})", 0, false},
        PhoneCase{"root is an array", R"([{"ui": 1}])", 0, false},
        PhoneCase{"not json", "<html>", 0, false},
        PhoneCase{"number", R"({"ui": {"auth": {"phoneNumber": 13800138000}}})", 0, true},
        PhoneCase{"object", R"({"ui": {"auth": {"phoneNumber": {"n": "1"}}}})", 0, true}),
    testsupport::CaseName());

}  // namespace
