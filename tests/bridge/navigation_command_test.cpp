/*
 * Checks that parse_navigation_command maps each known command prefix to its kind and keeps
 * everything after the prefix as the payload. It also checks that navigation_command_prefix gives
 * the same prefix back. Near misses are rejected: a missing colon, another letter case, a longer
 * word, an unknown word, a leading space, a prefix inside a URL, and empty text.
 */
#include "bridge/navigation_command.h"

#include <gtest/gtest.h>

#include <string>

namespace kivo::bridge {
namespace {

TEST(NavigationCommand, RecognisesThePrefixesExactly) {
  using K = NavigationCommandKind;
  const std::pair<std::string, K> known[] = {
      {"kivo-open:", K::Open},
      {"kivo-reveal:", K::Reveal},
      {"kivo-power:", K::Power},
      {"kivo-setdefault:", K::SetDefault},
      {"kivo-setclosetotray:", K::SetCloseToTray},
      {"kivo-checkupdate:", K::CheckUpdate},
      {"kivo-install-update:", K::InstallUpdate},
      {"kivo-readclip:", K::ReadClip},
      {"kivo-pickplugin:", K::PickPlugin},
      {"kivo-saveplugintmp:", K::SavePluginTmp},
      {"kivo-pickfolder:", K::PickFolder},
      {"kivo-pickfile:", K::PickFile},
      {"kivo-setdatadir:", K::SetDataDir},
      {"kivo-setstartmin:", K::SetStartMin},
      {"kivo-quit:", K::Quit},
      {"kivo-hide:", K::Hide},
      {"kivo-createtorrent:", K::CreateTorrent},
      {"kivo-added:", K::Added},
  };
  for (const auto& [prefix, kind] : known) {
    // The payload holds a colon of its own, so the test shows that parsing splits only at the
    // prefix's colon.
    const std::string url = prefix + "17000:x";
    const auto cmd = parse_navigation_command(url);
    ASSERT_TRUE(cmd) << prefix;
    EXPECT_EQ(cmd->kind, kind) << prefix;
    EXPECT_EQ(cmd->payload, "17000:x") << prefix;
    EXPECT_EQ(navigation_command_prefix(kind), prefix);
  }
  for (const char* other : {"kivo-open", "KIVO-OPEN:1", "kivo-Open:1", "kivo-opener:1", "kivo-frobnicate:1",
                            " kivo-quit:1", "http://127.0.0.1:8384/kivo-quit:1", ""}) {
    EXPECT_FALSE(parse_navigation_command(other)) << other;
  }
}

}  // namespace
}  // namespace kivo::bridge
