#include "platform/single_instance.h"
#include "platform/linux/single_instance_linux.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace {

using kivo::platform::decode_handover;
using kivo::platform::encode_handover;

TEST(Handover, ArgumentsAndFolderSurviveTheWire) {
  const kivo::platform::Handover h{{"/opt/kivo/kivo", "a \"quoted\" arg", "line\nbreak", "magnet:?xt=urn:btih:ab&dn=x y",
                                    "", "\xed\x95\x9c\xea\xb8\x80.torrent"},
                                   "/home/u/Downloads/with space"};
  const auto line = encode_handover(h);
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1);  // one line
  const auto back = decode_handover(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->args, h.args);
  EXPECT_EQ(back->cwd, h.cwd);
}

TEST(Handover, TextThatIsNotUtf8IsReplacedNotLost) {
  const auto back = decode_handover(encode_handover({{"kivo", "bad\xff.torrent"}, "/tmp"}));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->args.size(), 2u);
  EXPECT_EQ(back->args[1], "bad\xef\xbf\xbd.torrent");
}

TEST(Handover, MalformedMessagesAreRefused) {
  for (const char* bad : {"", "not json", "[]", R"({"args":"x","cwd":"/"})", R"({"args":[1],"cwd":"/"})",
                          R"({"args":[]})", R"({"cwd":"/"})", R"({"args":[],"cwd":5})"}) {
    EXPECT_FALSE(decode_handover(bad)) << bad;
  }
}

TEST(SingleInstanceSocket, LivesInTheRuntimeFolderElseInAPerUserFolder) {
  setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
  EXPECT_EQ(kivo::platform::single_instance_socket_path("app.kivo.desktop"), "/run/user/1234/app.kivo.desktop.sock");
  for (const char* value : {"", "relative/dir"}) {
    setenv("XDG_RUNTIME_DIR", value, 1);
    setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(kivo::platform::single_instance_socket_path("app.kivo.desktop"),
              "/var/tmp/app.kivo.desktop-" + std::to_string(getuid()) + "/instance.sock");
  }
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("TMPDIR");
  EXPECT_EQ(kivo::platform::single_instance_socket_path("app.kivo.desktop"),
            "/tmp/app.kivo.desktop-" + std::to_string(getuid()) + "/instance.sock");
}

}  // namespace
