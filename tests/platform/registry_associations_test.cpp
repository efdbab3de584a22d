#include "platform/portable/registry_associations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivo::platform {
namespace {

using Strings = std::vector<std::string>;

std::string narrow(const std::u16string& wide) {
  std::string out;
  for (char16_t c : wide) out += c == 0 ? '|' : static_cast<char>(c);  // the terminating zero shows as "|"
  return out;
}

// Records every call; the call numbered `fail_at` (counting from 1) fails with access denied.
class RecordingRegistry : public Registry {
 public:
  explicit RecordingRegistry(int fail_at = 0) : fail_at_(fail_at) {}
  Result<Key> create_key(const std::u16string& path) override {
    if (++n_ == fail_at_) return err(os_error_text("Access is denied.", 5));
    log.push_back("create " + narrow(path));
    open.push_back(++next_key_);
    return next_key_;
  }
  Result<void> set_string(Key key, const std::u16string& name, const std::vector<std::uint8_t>& data) override {
    if (++n_ == fail_at_) return err(os_error_text("Access is denied.", 5));
    std::string text;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) text += data[i + 1] != 0 ? '?' : data[i] == 0 ? '|' : static_cast<char>(data[i]);
    log.push_back("set " + std::to_string(key) + " " + narrow(name) + " = " + text + " (" +
                  std::to_string(data.size()) + " bytes)");
    return ok();
  }
  void close_key(Key key) override { closed.push_back(key); }
  Strings log;
  std::vector<Key> open, closed;

 private:
  int fail_at_, n_ = 0;
  Key next_key_ = 0;
};

DefaultHandler handler() {
  DefaultHandler h;
  h.prog_id = "Kivo.Torrent";
  h.display_name = "Kivo Torrent";
  h.exe_text = "C:\\Program Files\\Kivo\\kivo.exe";
  h.file_extension = ".torrent";
  h.file_type = "application/x-bittorrent";
  h.scheme = "magnet";
  h.scheme_name = "URL:Magnet link";
  return h;
}

const Strings ALL_WRITES = {
    "create Software\\Classes\\Kivo.Torrent|",
    "set 1 | = Kivo Torrent| (26 bytes)",
    "create Software\\Classes\\Kivo.Torrent\\DefaultIcon|",
    "set 2 | = \"C:\\Program Files\\Kivo\\kivo.exe\",0| (70 bytes)",
    "create Software\\Classes\\Kivo.Torrent\\shell\\open\\command|",
    "set 3 | = \"C:\\Program Files\\Kivo\\kivo.exe\" \"%1\"| (76 bytes)",
    "create Software\\Classes\\.torrent|",
    "set 4 | = Kivo.Torrent| (26 bytes)",
    "create Software\\Classes\\magnet|",
    "set 5 | = URL:Magnet link| (32 bytes)",
    "set 5 URL Protocol| = | (2 bytes)",  // the same key, the empty text
    "create Software\\Classes\\magnet\\DefaultIcon|",
    "set 6 | = \"C:\\Program Files\\Kivo\\kivo.exe\",0| (70 bytes)",
    "create Software\\Classes\\magnet\\shell\\open\\command|",
    "set 7 | = \"C:\\Program Files\\Kivo\\kivo.exe\" \"%1\"| (76 bytes)",
};

TEST(RegistryAssociations, EightWritesInOrder) {
  RecordingRegistry registry;
  RegistryAssociations associations(registry);
  ASSERT_TRUE(associations.register_default_handler(handler()).ok());
  EXPECT_EQ(registry.log, ALL_WRITES);
  EXPECT_EQ(registry.closed, registry.open) << "every key closed";
  // A second run writes the same again.
  RecordingRegistry again;
  ASSERT_TRUE(RegistryAssociations(again).register_default_handler(handler()).ok());
  EXPECT_EQ(again.log, ALL_WRITES);
}

// A failure at any call stops there: what came before stays, nothing after is tried, every key
// opened is closed, and the error reads as Windows errors do.
TEST(RegistryAssociations, TheFirstFailureStopsTheWrites) {
  for (int fail_at = 1; fail_at <= static_cast<int>(ALL_WRITES.size()); ++fail_at) {
    SCOPED_TRACE("failing call " + std::to_string(fail_at));
    RecordingRegistry registry(fail_at);
    const auto result = RegistryAssociations(registry).register_default_handler(handler());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Access is denied. (os error 5)");
    EXPECT_EQ(registry.log, Strings(ALL_WRITES.begin(), ALL_WRITES.begin() + fail_at - 1));
    EXPECT_EQ(registry.closed, registry.open);
  }
}

TEST(RegistryAssociations, WideTextsEndWithOneZero) {
  EXPECT_EQ(to_wide(""), std::u16string(1, u'\0'));
  EXPECT_EQ(to_wide("a\xc3\xa9"), (std::u16string{u'a', u'\u00e9', u'\0'}));
  EXPECT_EQ(to_wide("\xf0\x9f\x98\x80"), (std::u16string{0xD83D, 0xDE00, u'\0'}));
}

}  // namespace
}  // namespace kivo::platform
