// The ".torrent" and "magnet:" associations as an XDG desktop sees them, in private XDG folders,
// checked with the desktop's own tools (gio, xdg-mime).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "manifest/app_manifest.h"
#include "platform/glib/deep_link_linux.h"
#include "platform/glib/desktop_entry_linux.h"
#include "platform/gtk/associations_linux.h"
#include "platform/paths.h"
#include "support/test_env.h"

namespace kivo::platform {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::write_text;

// The output of a command run by the shell.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class XdgAssociations : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [variable, folder] :
         {std::pair{"HOME", "home"}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"}}) {
      if (const char* old = std::getenv(variable)) saved_.emplace_back(variable, old);
      else saved_.emplace_back(variable, std::nullopt);
      fs::create_directories(tmp / folder);
      ::setenv(variable, (tmp / folder).c_str(), 1);
    }
    // No system-wide defaults take part (the system's type database does).
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    saved_.emplace_back("XDG_CONFIG_DIRS", dirs ? std::optional<std::string>(dirs) : std::nullopt);
    fs::create_directories(tmp / "sys-config");
    ::setenv("XDG_CONFIG_DIRS", (tmp / "sys-config").c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [variable, value] : saved_) {
      if (value) ::setenv(variable.c_str(), value->c_str(), 1);
      else ::unsetenv(variable.c_str());
    }
  }

  fs::path mimeapps() const { return tmp / "config" / "mimeapps.list"; }
  fs::path apps() const { return tmp / "data" / "applications"; }
  fs::path entry() const { return apps() / "Kivo.Torrent.desktop"; }
  fs::path icon() const { return tmp / "data" / "icons" / "hicolor" / "32x32" / "apps" / "Kivo.Torrent.png"; }

  DefaultHandler handler(const std::string& exe) const {
    DefaultHandler h;
    h.prog_id = "Kivo.Torrent";
    h.display_name = "Kivo Torrent";
    h.exe_text = exe;
    h.file_extension = ".torrent";
    h.file_type = "application/x-bittorrent";
    h.scheme = "magnet";
    h.scheme_name = "URL:Magnet link";
    h.icon = manifest::default_window_icon();
    return h;
  }
  std::string exe() const { return current_exe_path()->string(); }

  static AppContext context() {
    AppContext c;
    c.config.product_name = "Kivo Torrent";
    c.config.identifier = "app.kivo.desktop";
    return c;
  }

  // What every caller does: the deep-link service, then the association writer.
  Result<void> register_both() {
    (void)make_deep_link(context())->register_url_scheme("magnet");
    return make_associations(context())->register_default_handler(handler(exe()));
  }

  test::TempDir tmp;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

constexpr const char* OTHER_PROGRAMS_FILE =
    "# kept by the user\n"
    "[Default Applications]\n"
    "text/html=firefox.desktop\n"
    "application/x-bittorrent=transmission-gtk.desktop\n"
    "\n"
    "[Added Associations]\n"
    "application/x-bittorrent=transmission-gtk.desktop;\n"
    "image/png=eog.desktop;\n";

TEST_F(XdgAssociations, OneEntryOwnsBothTypesAndOtherKeysStay) {
  write_text(mimeapps(), OTHER_PROGRAMS_FILE);
  ASSERT_TRUE(register_both().ok());

  EXPECT_EQ(read_text(mimeapps()),
            "# kept by the user\n"
            "[Default Applications]\n"
            "text/html=firefox.desktop\n"
            "application/x-bittorrent=Kivo.Torrent.desktop\n"
            "x-scheme-handler/magnet=Kivo.Torrent.desktop\n"
            "\n"
            "[Added Associations]\n"
            "application/x-bittorrent=transmission-gtk.desktop;\n"
            "image/png=eog.desktop;\n");
  EXPECT_EQ(read_text(entry()),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Kivo Torrent\nExec=" + desktop_exec_arg(exe()) +
                " %u\nIcon=Kivo.Torrent\nMimeType=application/x-bittorrent;x-scheme-handler/magnet;\n"
                "NoDisplay=true\nTerminal=false\n");
  EXPECT_EQ(read_text(icon()).substr(0, 8), "\x89PNG\r\n\x1a\n");
  // The deep-link service's own handler gave the scheme up: one Kivo for both types.
  EXPECT_FALSE(fs::exists(apps() / "app.kivo.desktop-handler.desktop"));

  // The desktop's own tools agree, without update-desktop-database.
  EXPECT_EQ(run("xdg-mime query default application/x-bittorrent"), "Kivo.Torrent.desktop\n");
  EXPECT_EQ(run("xdg-mime query default x-scheme-handler/magnet"), "Kivo.Torrent.desktop\n");

  // A second start changes no file.
  const std::string before[] = {read_text(mimeapps()), read_text(entry()), read_text(icon())};
  const auto mtime = fs::last_write_time(mimeapps());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(register_both().ok());
  EXPECT_EQ(read_text(mimeapps()), before[0]);
  EXPECT_EQ(read_text(entry()), before[1]);
  EXPECT_EQ(read_text(icon()), before[2]);
  EXPECT_EQ(fs::last_write_time(mimeapps()), mtime) << "not even rewritten";
  EXPECT_FALSE(fs::exists(apps() / "app.kivo.desktop-handler.desktop"));
}

// A file that does not load as a key file, or cannot be read, is left as it was: writing back what
// loaded of it would drop everything after the first bad line.
TEST_F(XdgAssociations, AMimeappsListThatDoesNotLoadIsLeftUntouched) {
  const std::string broken =
      "[Default Applications]\n"
      "text/html=firefox.desktop\n"
      "this line is no key\n"
      "[Added Associations]\n"
      "image/png=eog.desktop;\n";
  AppContext context;
  context.config.product_name = "Kivo Torrent";
  context.config.identifier = "app.kivo.desktop";
  for (const bool unreadable : {false, true}) {
    SCOPED_TRACE(unreadable ? "unreadable" : "does not parse");
    write_text(mimeapps(), broken);
    if (unreadable) {
      if (geteuid() == 0) {
        // root reads any file; a folder in its place cannot be read as one either.
        fs::remove(mimeapps());
        fs::create_directory(mimeapps());
      } else {
        fs::permissions(mimeapps(), fs::perms::none);
      }
    }
    test::LogCapture log;
    EXPECT_FALSE(make_deep_link(context)->register_url_scheme("magnet").ok());
    EXPECT_FALSE(make_associations(context)->register_default_handler(handler(exe())).ok());
    if (fs::is_directory(mimeapps())) {
      EXPECT_TRUE(fs::is_empty(mimeapps()));
      fs::remove(mimeapps());
    } else {
      fs::permissions(mimeapps(), fs::perms::owner_read | fs::perms::owner_write);
      EXPECT_EQ(read_text(mimeapps()), broken);
    }
    ASSERT_EQ(log.records.size(), 2u);
    for (const auto& r : log.records) {
      EXPECT_TRUE(r.starts_with("WARN left " + mimeapps().string() + " as it is")) << r;
    }
    // The steps before the defaults stay written.
    EXPECT_TRUE(fs::exists(entry()));
    EXPECT_TRUE(fs::exists(icon()));
  }
}

// Exec lines of program paths with the characters the format reserves, launched by GIO itself: the
// program starts, and a path with a blank reaches it as one argument. (GIO looks for the program
// before it expands "%%", so it cannot start one whose path holds a "%".)
TEST_F(XdgAssociations, ExecLinesStartTheProgramWithOneArgument) {
  for (const std::string dir :
       {"plain", "with blank", "quote\"d", "dollar$HOME", "back\\slash", "tick`s", "semi;colon", "it's"}) {
    SCOPED_TRACE(dir);
    const fs::path program = tmp / "bin" / dir / "kivo";
    write_text(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$#\" \"$1\" > \"$(dirname \"$0\")/args\"\n");
    fs::permissions(program, fs::perms::owner_all);
    const fs::path desktop = tmp / "launch.desktop";
    write_text(desktop, desktop_entry("Kivo Torrent", program.string(), {}, "%u", {}));
    const std::string torrent = (tmp / "dl dir" / "x y.torrent").string();
    write_text(torrent, "d4:infod4:name1:xee");
    run("gio launch " + shell_quote(desktop.string()) + " " + shell_quote(torrent) + " 2>&1");
    const fs::path args = program.parent_path() / "args";
    for (int i = 0; i < 200 && read_text(args).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(read_text(args), program.string() + "\n1\n" + torrent + "\n");
  }
}

// Through the user's defaults, as a file manager or a browser opens them.
TEST_F(XdgAssociations, GioOpenHandsPathsAndLinksToTheRegisteredProgram) {
  const fs::path program = tmp / "My Apps" / "kivo";
  const fs::path args = program.parent_path() / "args";
  // Started through its link: the record goes to a fixed place.
  write_text(program, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" >> " + shell_quote(args.string()) + "\n");
  fs::permissions(program, fs::perms::owner_all);
  ASSERT_TRUE(make_associations(context())->register_default_handler(handler(program.string())).ok());
  const std::string torrent = (tmp / "dl dir" / "x.torrent").string();
  write_text(torrent, "d4:infod4:name1:xee");
  const std::string magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=a%20b&tr=udp%3A%2F%2Ft";
  run("gio open " + shell_quote(torrent) + " 2>&1");
  for (int i = 0; i < 200 && read_text(args).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  run("gio open " + shell_quote(magnet) + " 2>&1");
  const std::string expected = "1\n" + torrent + "\n1\n" + magnet + "\n";
  for (int i = 0; i < 200 && read_text(args).size() < expected.size(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(read_text(args), expected);
}

// An installation folder with a blank, a quote and a "%": the entries start it through a link of a
// plain path, and both gio and xdg-open without a known desktop (its own reading of the entry) hand it
// the path or the link as one argument.
TEST_F(XdgAssociations, XdgOpenAndGioOpenStartAProgramFromAFolderWithABlankAQuoteAndAPercent) {
  const fs::path program = tmp / "inst o'neil 100%" / "kivo";
  const fs::path args = tmp / "args";
  write_text(program, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" >> " + shell_quote(args.string()) + "\n");
  fs::permissions(program, fs::perms::owner_all);
  ASSERT_TRUE(make_associations(context())->register_default_handler(handler(program.string())).ok());
  const fs::path link = tmp / "data" / "app.kivo.desktop" / "bin" / "kivo";
  EXPECT_EQ(fs::read_symlink(link), program);
  EXPECT_NE(read_text(entry()).find("\nExec=" + link.string() + " %u\n"), std::string::npos) << read_text(entry());

  const std::string torrent = (tmp / "dl dir" / "x y.torrent").string();
  write_text(torrent, "d4:infod4:name1:xee");
  const std::string magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=a%20b";
  // No desktop that xdg-open knows, and a display that it only looks for.
  const std::string bare =
      "env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID "
      "-u MATE_DESKTOP_SESSION_ID -u LXQT_SESSION_CONFIG -u DBUS_SESSION_BUS_ADDRESS -u BROWSER "
      "DISPLAY=:4242 ";
  std::string expected;
  for (const std::string tool : {"xdg-open", "gio open"}) {
    for (const std::string& target : {torrent, magnet}) {
      SCOPED_TRACE(tool + " " + target);
      const std::string out = run(bare + tool + " " + shell_quote(target) + " 2>&1; echo \"exit $?\"");
      EXPECT_NE(out.find("exit 0"), std::string::npos) << out;
      expected += "1\n" + target + "\n";
      for (int i = 0; i < 200 && read_text(args).size() < expected.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_EQ(read_text(args), expected);
    }
  }

  // The link follows the program to a new place; a second start with it in place changes nothing.
  const fs::path moved = tmp / "other place" / "kivo";
  fs::create_directories(moved.parent_path());
  fs::copy_file(program, moved);
  ASSERT_TRUE(make_associations(context())->register_default_handler(handler(moved.string())).ok());
  EXPECT_EQ(fs::read_symlink(link), moved);
  struct stat before {
  }, after{};
  ASSERT_EQ(lstat(link.c_str(), &before), 0);
  ASSERT_TRUE(make_associations(context())->register_default_handler(handler(moved.string())).ok());
  ASSERT_EQ(lstat(link.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the link is not made again";
}

// The link is made only in a folder of the user's alone inside one that no other account can write:
// an entry never leads through a folder where another account could swap the program for her own.
TEST_F(XdgAssociations, TheLinkIsMadeOnlyWhereNoOtherAccountCanWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another account";
  constexpr uid_t OTHER = 65534;  // nobody, whose group is nogroup
  const fs::path program = tmp / "inst dir" / "kivo";
  write_text(program, "#!/bin/sh\n");
  fs::permissions(program, fs::perms::owner_all);
  const fs::path root = tmp / "data" / "app.kivo.desktop";
  const fs::path bin = root / "bin";
  const fs::path theirs = tmp / "theirs";
  const struct {
    const char* what;
    void (*plant)(const fs::path& root, const fs::path& theirs);
    bool linked;
  } cases[] = {
      {"bin is a link to another account's open folder",
       [](const fs::path& root, const fs::path& theirs) {
         fs::create_directories(root);
         fs::create_directory_symlink(theirs, root / "bin");
         ASSERT_EQ(::lchown((root / "bin").c_str(), OTHER, OTHER), 0);
       },
       false},
      {"bin is the user's own link",
       [](const fs::path& root, const fs::path& theirs) {
         fs::create_directories(root);
         fs::create_directory_symlink(theirs, root / "bin");
       },
       false},
      {"the folder holding bin is writable by another account's group",
       [](const fs::path& root, const fs::path&) {
         fs::create_directories(root / "bin");
         ASSERT_EQ(::chown(root.c_str(), ::geteuid(), OTHER), 0);
         ASSERT_EQ(::chmod(root.c_str(), 0775), 0);
       },
       false},
      {"the folder holding bin is writable by every account",
       [](const fs::path& root, const fs::path&) {
         fs::create_directories(root);
         ASSERT_EQ(::chmod(root.c_str(), 01777), 0);
       },
       false},
      {"bin belongs to another account",
       [](const fs::path& root, const fs::path&) {
         fs::create_directories(root / "bin");
         ASSERT_EQ(::chown((root / "bin").c_str(), OTHER, OTHER), 0);
       },
       false},
      {"the user's own folders, writable by a group of the user alone",
       [](const fs::path& root, const fs::path&) {
         fs::create_directories(root / "bin");
         ASSERT_EQ(::chown(root.c_str(), ::geteuid(), 0), 0);
         ASSERT_EQ(::chmod(root.c_str(), 0775), 0);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    fs::remove_all(theirs);
    fs::create_directories(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), OTHER, OTHER), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
    c.plant(root, theirs);
    ASSERT_TRUE(make_associations(context())->register_default_handler(handler(program.string())).ok());
    const std::string text = read_text(entry());
    if (c.linked) {
      EXPECT_NE(text.find("\nExec=" + (bin / "kivo").string() + " %u\n"), std::string::npos) << text;
      EXPECT_EQ(fs::read_symlink(bin / "kivo"), program);
    } else {
      EXPECT_EQ(text.find("\nExec=" + (bin / "kivo").string()), std::string::npos) << text;
      EXPECT_NE(text.find(desktop_exec_arg(program.string())), std::string::npos) << text;
    }
    EXPECT_TRUE(fs::is_empty(theirs)) << "nothing made in another account's folder";
  }
}

}  // namespace
}  // namespace kivo::platform
