#include "engine/app_config.h"

#include <gtest/gtest.h>

#include "support/test_env.h"

namespace kivo::engine {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class AppConfig : public test::EngineHostTest {
 protected:
  fs::path file() const { return tmp / "root" / "kivo-config.json"; }
};

TEST_F(AppConfig, TwoKeysAreWrittenSortedIndentedWithoutFinalLineBreak) {
  write_app_config_key(tmp / "root", "startMinimized", true);  // the folder does not exist yet
  write_app_config_key(tmp / "root", "dataDir", "D:/Kivo data");
  EXPECT_EQ(test::read_text(file()), "{\n  \"dataDir\": \"D:/Kivo data\",\n  \"startMinimized\": true\n}");
}

TEST_F(AppConfig, TextFormOfNestedValuesAndStrings) {
  test::write_text(file(), R"({"z":{"b":[1,{"y":2,"x":[]}],"a":{}},"m":"x"})");
  write_app_config_key(tmp / "root", "s", "q\" b\\ /\x01\x1f\b\t\n\f\r\x7f\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(test::read_text(file()),
            "{\n"
            "  \"m\": \"x\",\n"
            "  \"s\": \"q\\\" b\\\\ /\\u0001\\u001f\\b\\t\\n\\f\\r\x7f\xC3\xA9\xE2\x82\xAC\",\n"
            "  \"z\": {\n"
            "    \"a\": {},\n"
            "    \"b\": [\n"
            "      1,\n"
            "      {\n"
            "        \"x\": [],\n"
            "        \"y\": 2\n"
            "      }\n"
            "    ]\n"
            "  }\n"
            "}");
}

TEST_F(AppConfig, OtherKeysSurviveAndAnEmptyFolderIsStored) {
  test::write_text(file(), R"({"theme":"dark","dataDir":"/old"})");
  write_app_config_key(tmp / "root", "dataDir", "");
  EXPECT_EQ(read_app_config(tmp / "root"), json({{"dataDir", ""}, {"theme", "dark"}}));
}

TEST_F(AppConfig, UnusableFilesReadAsEmpty) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF{\"a\":1}"},
      {"not UTF-8", "{\"a\":\"\xFF\"}"},
      {"not JSON", "{a:1}"},
      {"trailing text", "{\"a\":1} x"},
      {"two values", "{} {}"},
      {"array", "[1]"},
      {"string", "\"x\""},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    test::write_text(file(), c.text);
    EXPECT_EQ(read_app_config(tmp / "root"), json::object()) << c.name;
  }
  EXPECT_EQ(read_app_config(tmp / "missing"), json::object());
}

TEST_F(AppConfig, WhiteSpaceAroundTheObjectIsAllowed) {
  test::write_text(file(), " \t\r\n{\"a\":1}\n\n");
  EXPECT_EQ(read_app_config(tmp / "root"), json({{"a", 1}}));
}

TEST_F(AppConfig, ByteOrderMarkFileIsReplacedByTheWrittenKeyAlone) {
  test::write_text(file(), "\xEF\xBB\xBF{\"dataDir\":\"/x\"}");
  write_app_config_key(tmp / "root", "startMinimized", true);
  EXPECT_EQ(test::read_text(file()), "{\n  \"startMinimized\": true\n}");
}

// A file that cannot be read (one Latin-1 byte, a broken edit) is kept beside before a write
// replaces it: the folder the user configured is not lost to the next settings change.
TEST_F(AppConfig, AnUnreadableFileIsKeptBesideBeforeAWrite) {
  const std::string latin1 = "{\"dataDir\":\"/media/M\xFCller\",\"theme\":\"dark\"}";
  for (const std::string& text : {latin1, std::string("{\"dataDir\":\"/x\",}"), std::string("[1]")}) {
    test::write_text(file(), text);
    test::LogCapture logs;
    write_app_config_key(tmp / "root", "startMinimized", true);
    EXPECT_EQ(test::read_text(tmp / "root" / "kivo-config.json.unreadable"), text);
    EXPECT_EQ(read_app_config(tmp / "root"), json({{"startMinimized", true}}));
    ASSERT_EQ(logs.records.size(), 1u);
    EXPECT_TRUE(logs.records[0].starts_with("WARN kivo-config.json could not be read")) << logs.records[0];
  }
  // A readable file is rewritten in place of itself; the kept one stays.
  write_app_config_key(tmp / "root", "dataDir", "/y");
  EXPECT_EQ(test::read_text(tmp / "root" / "kivo-config.json.unreadable"), "[1]");
  EXPECT_EQ(read_app_config(tmp / "root"), json({{"dataDir", "/y"}, {"startMinimized", true}}));
}

// Ten thousand nested arrays in 20 KB: read as unreadable at once, and never laid out again.
TEST_F(AppConfig, AFileNestedPastTheLimitIsSetAsideAtTheNextWrite) {
  const auto nested = [](int levels, const std::string& open, const std::string& close) {
    std::string text = "{\"dataDir\":\"/x\",\"deep\":";
    for (int i = 0; i < levels; ++i) text += open;
    for (int i = 0; i < levels; ++i) text += close;
    return text + "}";
  };
  // The object itself is the first level.
  const std::string at_limit = nested(JSON_DEPTH_LIMIT - 1, "[", "]");
  test::write_text(file(), at_limit);
  EXPECT_EQ(read_app_config(tmp / "root")["dataDir"], "/x");

  for (const std::string& deep :
       {nested(JSON_DEPTH_LIMIT, "[", "]"), nested(10000, "[", "]"), nested(10000, "{\"a\":", "}")}) {
    test::write_text(file(), deep);
    EXPECT_EQ(read_app_config(tmp / "root"), json::object());
    write_app_config_key(tmp / "root", "startMinimized", true);
    EXPECT_EQ(test::read_text(tmp / "root" / "kivo-config.json.unreadable"), deep);
    EXPECT_EQ(test::read_text(file()), "{\n  \"startMinimized\": true\n}");
  }
}

// Within the depth limit, a file of nested values laid out in full would grow sixty-fold past what is
// read back, losing every setting at the next start: its values then keep their compact form.
TEST_F(AppConfig, AWriteStaysReadableWhereTheLayoutWouldOutgrowTheFile) {
  std::string deep;
  for (int i = 0; i < JSON_DEPTH_LIMIT - 2; ++i) deep += "[";
  std::string items = "0";
  while (items.size() < 300000) items += ",0";
  deep += items;
  for (int i = 0; i < JSON_DEPTH_LIMIT - 2; ++i) deep += "]";
  const std::string text = "{\"dataDir\":\"/x\",\"deep\":" + deep + ",\"z\":{\"b\":1,\"a\":[]}}";
  test::write_text(file(), text);
  write_app_config_key(tmp / "root", "startMinimized", true);
  const std::string written = test::read_text(file());
  EXPECT_EQ(written, "{\n  \"dataDir\": \"/x\",\n  \"deep\": " + deep +
                         ",\n  \"startMinimized\": true,\n  \"z\": {\"a\":[],\"b\":1}\n}");
  EXPECT_FALSE(fs::exists(tmp / "root" / "kivo-config.json.unreadable"));
  EXPECT_EQ(read_app_config(tmp / "root")["dataDir"], "/x");
  // A file of ordinary size keeps the full layout.
  EXPECT_EQ(app_config_text(json({{"a", {{"b", json::array({1})}}}})),
            "{\n  \"a\": {\n    \"b\": [\n      1\n    ]\n  }\n}");
  EXPECT_EQ(app_config_text(json::object()), "{}");
}

TEST_F(AppConfig, AFullDiskLeavesTheOldFileWhole) {
  const std::string old = "{\n  \"dataDir\": \"" + std::string(3000, 'd') + "\"\n}";
  test::write_text(file(), old);
  test::with_file_size_limit(1024, [&] { write_app_config_key(tmp / "root", "startMinimized", true); });
  EXPECT_EQ(test::read_text(file()), old);
}

TEST_F(AppConfig, UnwritableFolderLeavesNothingBehind) {
  test::write_text(tmp / "root", "a file where the folder should be");
  write_app_config_key(tmp / "root", "dataDir", "/x");
  EXPECT_EQ(test::read_text(tmp / "root"), "a file where the folder should be");
}

}  // namespace
}  // namespace kivo::engine
