/*
 * Checks that restart_arguments drops the program path, magnet links, .torrent names in any letter
 * case and http(s) links, while keeping switches, other files and the malformed "https:/" in their
 * order. An empty list, or one holding only the program, gives nothing.
 */
#include "arguments/add_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kivo::arguments::restart_arguments;

// A restart keeps the switches and drops the torrents and links this process has taken already.
TEST(RestartArguments, KeepAllButTheProgramTheTorrentsAndTheLinks) {
  const std::vector<std::string> args{"/opt/kivo/kivo",
                                      "--minimized",
                                      "magnet:?xt=urn:btih:a",
                                      "a.TORRENT",
                                      "https://example.com/b.torrent",
                                      "notes.txt",
                                      "--automation",
                                      "https:/"};
  EXPECT_EQ(restart_arguments(args), (std::vector<std::string>{"--minimized", "notes.txt", "--automation", "https:/"}));
  EXPECT_TRUE(restart_arguments({"/opt/kivo/kivo"}).empty());
  EXPECT_TRUE(restart_arguments({}).empty());
}

}  // namespace
