#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

namespace {

using kivo::platform::decode_handover;
using kivo::platform::encode_handover;

TEST(Handover, ArgumentsAndFolderSurviveTheWire) {
  const kivo::platform::Handover h{{"/opt/kivo/kivo", "a \"quoted\" arg", "line\nbreak",
                                    "magnet:?xt=urn:btih:ab&dn=x y", "", "\xed\x95\x9c\xea\xb8\x80.torrent"},
                                   "/home/u/Downloads/with space"};
  const auto line = encode_handover(h);
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1);  // one line
  const auto back = decode_handover(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->args, h.args);
  EXPECT_EQ(back->cwd, h.cwd);
}

TEST(Handover, BytesThatAreNotUtf8ArriveExactly) {
  // A Latin-1 file name and folder ("caf\xe9"), as a shell in a Latin-1 locale passes them.
  const kivo::platform::Handover h{{"kivo", "/home/u/caf\xe9.torrent", "magnet:?xt=urn:btih:ab"}, "/home/u/T\xe9l\xe9"};
  const auto line = encode_handover(h);
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  const auto back = decode_handover(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->args, h.args);
  EXPECT_EQ(back->cwd, h.cwd);

  // A reader that knows only "args" and "cwd" still gets the text, with U+FFFD for the odd bytes.
  const auto j = nlohmann::json::parse(line);
  EXPECT_EQ(j["args"][1], "/home/u/caf\xef\xbf\xbd.torrent");
  EXPECT_EQ(j["cwd"], "/home/u/T\xef\xbf\xbdl\xef\xbf\xbd");

  // Text alone is written as it always was.
  const auto plain = nlohmann::json::parse(encode_handover({{"kivo", "caf\xc3\xa9.torrent"}, "/tmp"}));
  EXPECT_FALSE(plain.contains("argsBase64"));
  EXPECT_FALSE(plain.contains("cwdBase64"));
}

TEST(Handover, BytesFieldsThatDoNotReadWellFallBackToTheText) {
  // "a2l2bw==" is "kivo", "eP8=" is "x\xff".
  const std::string text = R"("args":["kivo","x.torrent"],"cwd":"/tmp")";
  for (const char* extra :
       {R"("argsBase64":["a2l2bw=="])", R"("argsBase64":["a2l2bw==","eP8=","eP8="])", R"("argsBase64":"a2l2bw==")",
        R"("argsBase64":["a2l2bw==",5])", R"("argsBase64":["a2l2bw==","eP8"])", R"("argsBase64":["a2l2bw==","e!8="])",
        R"("argsBase64":{"0":"a2l2bw=="})", R"("argsBase64":null)", R"("cwdBase64":5)", R"("cwdBase64":"not base64")",
        R"("cwdBase64":["L3Q="])"}) {
    const auto back = decode_handover("{" + text + "," + extra + "}");
    ASSERT_TRUE(back) << extra;
    EXPECT_EQ(back->args, (std::vector<std::string>{"kivo", "x.torrent"})) << extra;
    EXPECT_EQ(back->cwd, "/tmp") << extra;
  }
  // Each field stands alone: good bytes for the arguments, bad ones for the folder.
  const auto back = decode_handover("{" + text + R"(,"argsBase64":["a2l2bw==","eP8="],"cwdBase64":"%"})");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->args, (std::vector<std::string>{"kivo", "x\xff"}));
  EXPECT_EQ(back->cwd, "/tmp");
}

TEST(Handover, MalformedMessagesAreRefused) {
  for (const char* bad : {"", "not json", "[]", R"({"args":"x","cwd":"/"})", R"({"args":[1],"cwd":"/"})",
                          R"({"args":[]})", R"({"cwd":"/"})", R"({"args":[],"cwd":5})"}) {
    EXPECT_FALSE(decode_handover(bad)) << bad;
  }
}

}  // namespace
