/*
 * Checks, byte for byte, the JSON and script text that the update status encoders produce.
 */
#include "update/update_status.h"

#include <gtest/gtest.h>

namespace kivo::update {
namespace {

// UpdateStatus keys come out sorted by name. Absent notes stay an explicit null, and an empty
// detail stays an empty string.
TEST(UpdateStatus, TheThreeFormsAsTheirBytes) {
  const struct {
    UpdateStatus status;
    const char* json;
  } cases[] = {
      {UpdateStatus::available("0.3.46", "Faster \"sync\"\n"),
       R"({"notes":"Faster \"sync\"\n","status":"available","version":"0.3.46"})"},
      {UpdateStatus::available("0.3.46", std::nullopt), R"({"notes":null,"status":"available","version":"0.3.46"})"},
      {UpdateStatus::latest(), R"({"status":"latest"})"},
      {UpdateStatus::error("HTTP status 404"), R"({"detail":"HTTP status 404","status":"error"})"},
      {UpdateStatus::error(""), R"({"detail":"","status":"error"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(update_status_json(c.status), c.json);
}

TEST(UpdateStatus, InvalidUtf8IsReplacedNotThrownOn) {
  // An error text may carry bytes from the network or the file system.
  EXPECT_EQ(update_status_json(UpdateStatus::error("bad \xff\xfe name \xc3")),
            "{\"detail\":\"bad \xef\xbf\xbd\xef\xbf\xbd name \xef\xbf\xbd\",\"status\":\"error\"}");
  // Notes and update info get the same replacement as error details, so none of the encoders
  // throws on bad bytes.
  EXPECT_EQ(update_status_json(UpdateStatus::available("1.0.0", std::string("caf\xe9"))),
            "{\"notes\":\"caf\xef\xbf\xbd\",\"status\":\"available\",\"version\":\"1.0.0\"}");
  EXPECT_EQ(serialize_update_info({"1.0.0", "0.3.45", std::string("\x80")}),
            "{\"version\":\"1.0.0\",\"current\":\"0.3.45\",\"notes\":\"\xef\xbf\xbd\"}");
}

// Unlike UpdateStatus, UpdateInfo is written in field order: version, current, notes. A missing
// result encodes as a bare null.
TEST(UpdateStatus, UpdateInfoKeepsItsRecordOrder) {
  EXPECT_EQ(encode_check_update_result(UpdateInfo{"0.4.0", "0.3.45", "Notes"}),
            R"({"version":"0.4.0","current":"0.3.45","notes":"Notes"})");
  EXPECT_EQ(encode_check_update_result(UpdateInfo{"0.4.0", "0.3.45", std::nullopt}),
            R"({"version":"0.4.0","current":"0.3.45","notes":null})");
  EXPECT_EQ(encode_check_update_result(std::nullopt), "null");
}

// Each script guards with && so it does nothing when the page has not defined the handler; absent
// progress is written as null.
TEST(UpdateStatus, ReplyScripts) {
  EXPECT_EQ(update_result_script(UpdateStatus::latest()),
            R"(window.__kivoUpdateResult&&window.__kivoUpdateResult({"status":"latest"});)");
  EXPECT_EQ(update_progress_script(42), "window.__kivoUpdateProgress&&window.__kivoUpdateProgress(42);");
  EXPECT_EQ(update_progress_script(std::nullopt), "window.__kivoUpdateProgress&&window.__kivoUpdateProgress(null);");
}

}  // namespace
}  // namespace kivo::update
