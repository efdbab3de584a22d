/*
 * Tests of the helpers that write .desktop entries. desktop_exec_arg quotes and escapes one Exec
 * argument. desktop_entry assembles the entry text from a name, a program, arguments, a field code
 * and extra lines. exec_plain_path decides whether a program path may stand unquoted.
 */
#include "platform/glib/desktop_entry_linux.h"
#include "platform/posix/desktop_launcher_linux.h"

#include <gtest/gtest.h>

namespace {

using kivo::platform::desktop_exec_arg;

TEST(DesktopEntry, ExecArgumentsAreQuotedAndEscaped) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/kivo", "/usr/bin/kivo"},
      {"--minimized", "--minimized"},
      {"/opt/My Apps/kivo", "\"/opt/My Apps/kivo\""},
      {"/opt/a$b", "\"/opt/a\\\\$b\""},  // \$ in the Exec value, \\$ in the file
      {"/opt/a\"b", "\"/opt/a\\\\\"b\""},
      {"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},  // \\ in the value, \\\\ in the file
      {"100%", "100%%"},
      {"", "\"\""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(desktop_exec_arg(in), out) << in;
}

TEST(DesktopEntry, StartsTheExecutableWithItsArguments) {
  // The arguments are the name, the program, its arguments, a field code (empty here) and extra
  // lines that are copied in after Exec.
  const auto text = kivo::platform::desktop_entry("Kivo", "/opt/My Apps/kivo", {"--minimized"}, "", {"Terminal=false"});
  EXPECT_EQ(text,
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Kivo\n"
            "Exec=\"/opt/My Apps/kivo\" --minimized\nTerminal=false\n");
  // A field code such as %u is appended unquoted after the arguments.
  EXPECT_NE(kivo::platform::desktop_entry("Kivo", "/k", {}, "%u", {}).find("Exec=/k %u\n"), std::string::npos);
}

// The paths an Exec line may name unquoted, for GIO and for xdg-open's own reading alike.
TEST(DesktopEntry, PlainProgramPaths) {
  // A plain path must be absolute and valid UTF-8, and must hold no white space, quote, %, $,
  // backslash, * or ~.
  const std::pair<const char*, bool> cases[] = {
      {"/usr/bin/kivo", true},
      {"/opt/Kivo-1.2_x+y,z@w/kivo", true},
      {"/home/zo\xc3\xab/kivo", true},  // UTF-8
      {"/opt/My Apps/kivo", false},
      {"/opt/a\tb/kivo", false},
      {"/opt/o'neil/kivo", false},
      {"/opt/a\"b/kivo", false},
      {"/opt/100%/kivo", false},
      {"/opt/a$b/kivo", false},
      {"/opt/a\\b/kivo", false},
      {"/opt/a*b/kivo", false},
      {"/opt/~/kivo", false},
      {"/opt/caf\xe9/kivo", false},  // not UTF-8
      {"kivo", false},
      {"", false},
  };
  for (auto [path, plain] : cases) EXPECT_EQ(kivo::platform::exec_plain_path(path), plain) << path;
}

}  // namespace
