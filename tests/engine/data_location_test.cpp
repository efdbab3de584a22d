/*
 * Tests where Kivo keeps its data. The default root lies beside the executable when a portable
 * marker exists, and otherwise in the user's roaming folder; the dataDir key in kivo-config.json
 * chooses a folder of the user's. The tests cover the checks that refuse a folder other accounts
 * could write, a link or a relative path, and the write probe. They also cover the data-folder
 * change, which stops the engine, copies the live engine profile, stores the folder and restarts.
 * The fixture supplies tmp, app and data_root().
 */
#include "engine/data_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/app_config.h"
#include "support/test_env.h"

namespace kivo::engine {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class DataLocation : public test::EngineHostTest {
 protected:
  // Replaces the whole config file, so the config then holds only dataDir.
  void configure(const json& data_dir) {
    test::write_text(data_root() / "kivo-config.json", json({{"dataDir", data_dir}}).dump());
  }
};

TEST_F(DataLocation, PortableMarkerFileOrFolderPutsTheRootBesideTheExecutable) {
  EXPECT_FALSE(is_portable(app));
  EXPECT_EQ(default_data_root(app), data_root());

  // The marker is a folder named portable beside the executable, which lives under tmp/app here.
  fs::create_directories(tmp / "app" / "portable");
  EXPECT_TRUE(is_portable(app));
  EXPECT_EQ(default_data_root(app), tmp / "app" / "data");
  EXPECT_FALSE(fs::exists(tmp / "app" / "data")) << "computed, not created";

  // Removing the now-empty folder lets a plain file take its name, and a file marks the copy
  // portable just as well.
  fs::remove(tmp / "app" / "portable");
  test::write_text(tmp / "app" / "portable", "");
  EXPECT_TRUE(is_portable(app));
}

TEST_F(DataLocation, UnknownExecutableIsNeverPortable) {
  fs::create_directories(tmp / "app" / "portable");
  // Without an executable path there is no folder in which to look for the marker.
  app.exe_path.reset();
  EXPECT_FALSE(is_portable(app));
  EXPECT_EQ(default_data_root(app), data_root());
}

TEST_F(DataLocation, RoamingFolderFollowsXdgDataHomeElseHome) {
  // A relative XDG_DATA_HOME is disregarded, so the root is the same as with the variable unset,
  // under the home folder's .local/share.
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(default_data_root(app), tmp / "home" / ".local" / "share" / "app.kivo.desktop");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(default_data_root(app), tmp / "home" / ".local" / "share" / "app.kivo.desktop");
}

TEST_F(DataLocation, ConfiguredFolderIsTrimmedCreatedAndProbed) {
  const fs::path wanted = tmp / "elsewhere" / "kivo data";
  // White space at both ends is trimmed, including U+3000 and the no-break space U+00A0, while the
  // space inside "kivo data" is kept.
  configure("\u3000 \t" + wanted.string() + " \n\u00A0");
  test::LogCapture logs;
  EXPECT_EQ(effective_data_dir(app), wanted);
  EXPECT_TRUE(fs::is_directory(wanted));
  // The probe file does not remain after a successful probe.
  EXPECT_FALSE(fs::exists(wanted / ".kivo-write-test"));
  EXPECT_TRUE(logs.records.empty());
}

TEST_F(DataLocation, BlankOrNonTextFolderMeansTheRootWithoutWarning) {
  // Blank strings and values of other JSON types all mean the data root, and none of them logs a
  // warning.
  for (const json& value : {json("   "), json(""), json(5), json(true), json(nullptr), json::array({"/x"})}) {
    configure(value);
    test::LogCapture logs;
    EXPECT_EQ(effective_data_dir(app), data_root()) << value.dump();
    EXPECT_TRUE(logs.records.empty()) << value.dump();
  }
  // A missing config file also means the data root.
  fs::remove(data_root() / "kivo-config.json");
  EXPECT_EQ(effective_data_dir(app), data_root());
}

TEST_F(DataLocation, UnusableFolderWarnsAtEveryCallAndFallsBack) {
  test::write_text(tmp / "blocker", "");
  // A plain file in the path makes the folder impossible to create.
  const fs::path bad = tmp / "blocker" / "data";
  configure("  " + bad.string() + "  ");
  test::LogCapture logs;
  EXPECT_EQ(effective_data_dir(app), data_root());
  EXPECT_EQ(effective_data_dir(app), data_root());
  const std::string warning =
      "WARN data dir " + bad.string() +
      " is not usable \u2014 falling back to the default location (it cannot be created or written)";
  // Nothing is remembered between calls: each call tries again and warns again.
  EXPECT_EQ(logs.records, (std::vector<std::string>{warning, warning}));
  // data_location reports the same refusal with the reason code "not-writable".
  EXPECT_EQ(data_location(app).refused->reason, "not-writable");
}

// A folder another account can write to (a shared drive, a folder of theirs) is used for nothing,
// not even the write probe; the settings page learns which folder was passed over and why.
TEST_F(DataLocation, AConfiguredFolderNotTheUsersAloneIsRefusedBeforeAnythingIsWritten) {
  // Handing folders to another uid and gid with chown needs root, so the test is skipped
  // otherwise.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another account";
  const struct {
    const char* name;
    void (*make)(const fs::path&);
    const char* refused;  // below the folder, or ".." for the folder above it
    const char* reason;
    const char* logged;
  } cases[] = {
      {"every account may write", [](const fs::path& d) { fs::permissions(d, fs::perms::all); }, "", "writable-by-all",
       "every account can write to it"},
      {"another account's", [](const fs::path& d) { ASSERT_EQ(chown(d.c_str(), 65534, 65534), 0); }, "", "other-owner",
       "it belongs to another account"},
      {"another account's engine profile",
       [](const fs::path& d) {
         test::write_text(d / "engine-profile" / "Kivo" / "config" / "Kivo.conf", "[AutoRun]\nenabled=true\n");
         // Only the engine-profile folder is given to another account, so the refusal names that
         // folder rather than the data folder.
         ASSERT_EQ(chown((d / "engine-profile").c_str(), 65534, 65534), 0);
       },
       "engine-profile", "other-owner", "it belongs to another account"},
      {"writable by another account's group",
       [](const fs::path& d) {
         ASSERT_EQ(chown(d.c_str(), geteuid(), 65534), 0);
         fs::permissions(d, fs::perms::owner_all | fs::perms::group_all);
       },
       "", "writable-by-group", "other accounts of its group can write to it"},
      {"an engine profile that leads back into the folder",
       [](const fs::path& d) {
         test::write_text(d / "Kivo" / "config" / "Kivo.conf", "[AutoRun]\nenabled=true\n");
         // A link from engine-profile back to the data folder itself is refused as a link, not
         // followed.
         fs::create_directory_symlink(".", d / "engine-profile");
       },
       "engine-profile", "link", "it is a link"},
      {"a logs folder that leads elsewhere",
       [](const fs::path& d) { fs::create_directory_symlink("/tmp", d / "logs"); }, "logs", "link", "it is a link"},
      // Another account that can rename the folder above can put a folder of hers in its place.
      {"in a folder every account may write",
       [](const fs::path& d) { fs::permissions(d.parent_path(), fs::perms::all); }, "..", "writable-by-all",
       "every account can write to it"},
      {"in a folder of a group with another account",
       [](const fs::path& d) {
         ASSERT_EQ(chown(d.parent_path().c_str(), 0, 65534), 0);
         // Mode 02775 sets setgid and lets the group write to the parent folder, whose group holds
         // another account.
         ASSERT_EQ(chmod(d.parent_path().c_str(), 02775), 0);
       },
       "..", "writable-by-group", "other accounts of its group can write to it"},
  };
  for (const auto& c : cases) {
    const fs::path shared = tmp / "shared" / c.name / "data";
    fs::create_directories(shared);
    c.make(shared);
    configure(shared.string());
    test::LogCapture logs;
    const auto location = data_location(app);
    EXPECT_EQ(location.data_dir, data_root()) << c.name;
    ASSERT_TRUE(location.refused) << c.name;
    // For example, ".." means shared's parent, "logs" means shared/logs, and "" means shared
    // itself.
    const fs::path refused = std::string_view(c.refused) == ".." ? shared.parent_path()
                             : *c.refused                        ? shared / c.refused
                                                                 : shared;
    EXPECT_EQ(location.refused->folder, refused) << c.name;
    EXPECT_EQ(location.refused->reason, c.reason) << c.name;
    // The log names the refused folder only when it is the parent, placed before the reason.
    const std::string named = refused == shared.parent_path() ? refused.string() + ": " : "";
    EXPECT_EQ(logs.records, (std::vector<std::string>{"WARN data dir " + shared.string() +
                                                      " is not usable \u2014 falling back to the default location (" +
                                                      named + c.logged + ")"}));
    // symlink_status also sees a dangling link, so this shows that no probe file of any kind was
    // made.
    EXPECT_FALSE(fs::exists(fs::symlink_status(shared / ".kivo-write-test"))) << c.name;
    // Nor can a change of the data folder choose it.
    EXPECT_FALSE(set_data_dir_and_restart(shared.string(), nullptr, nullptr, app).ok()) << c.name;
  }
  // A group of the user's may write: still the user's folder.
  const fs::path group = tmp / "group";
  fs::create_directories(group);
  // The folder was made by the test's own account and has that account's group, so group write
  // alone does not refuse it.
  fs::permissions(group, fs::perms::owner_all | fs::perms::group_all);
  configure(group.string());
  EXPECT_EQ(data_location(app).data_dir, group);
  EXPECT_FALSE(data_location(app).refused);
}

// A folder named relative to wherever Kivo was started is none of the user's places.
TEST_F(DataLocation, ARelativeConfiguredFolderIsRefused) {
  configure("kivo-data");
  test::LogCapture logs;
  const auto location = data_location(app);
  EXPECT_EQ(location.data_dir, data_root());
  ASSERT_TRUE(location.refused);
  EXPECT_EQ(location.refused->reason, "relative");
  // The log gives the folder as configured, not resolved against the current folder.
  EXPECT_EQ(logs.records,
            (std::vector<std::string>{"WARN data dir kivo-data is not usable \u2014 falling back to the default "
                                      "location (it is not a full path)"}));
}

// With both roots passed over no folder stands in, the one in the current folder neither.
TEST_F(DataLocation, WithoutATrustedRootThereIsNoDataFolder) {
  test::write_text(tmp / "app" / "portable", "");
  fs::create_directories(tmp / "app" / "data");
  fs::permissions(tmp / "app" / "data", fs::perms::all);
  fs::create_directories(data_root());
  // Both roots are opened to every account: the portable data folder directly, and the roaming
  // root through its parent.
  fs::permissions(data_root().parent_path(), fs::perms::all);
  test::LogCapture logs;
  // With neither root usable, default_data_root gives no folder rather than falling back to the
  // current directory.
  EXPECT_EQ(default_data_root(app), std::nullopt);
  const auto location = data_location(app);
  EXPECT_EQ(location.data_dir, std::nullopt);
  ASSERT_TRUE(location.refused);
  EXPECT_EQ(location.refused->folder, tmp / "app" / "data") << "the first passed over";
  EXPECT_EQ(location.refused->reason, "writable-by-all");
  // Without a data root, even a change to a new folder is refused and nothing is created.
  EXPECT_FALSE(set_data_dir_and_restart((tmp / "mine").string(), nullptr, nullptr, app).ok());
  EXPECT_FALSE(fs::exists(tmp / "mine"));
  // The roaming root is named with the folder above it that failed.
  EXPECT_NE(
      std::find(logs.records.begin(), logs.records.end(),
                "WARN data folder " + data_root().string() + " is not used \u2014 every account can write to it (" +
                    data_root().parent_path().string() + ")"),
      logs.records.end());
}

// A portable copy on a drive every account can write to keeps its data in the user's own folder.
TEST_F(DataLocation, APortableDataFolderEveryAccountCanWriteIsPassedOver) {
  test::write_text(tmp / "app" / "portable", "");
  fs::create_directories(tmp / "app" / "data");
  // The same folder is the root until its permissions open to every account; after that the
  // roaming root takes over, with one warning.
  EXPECT_EQ(default_data_root(app), tmp / "app" / "data");
  fs::permissions(tmp / "app" / "data", fs::perms::all);
  test::LogCapture logs;
  EXPECT_EQ(default_data_root(app), data_root());
  EXPECT_EQ(logs.records, (std::vector<std::string>{"WARN data folder " + (tmp / "app" / "data").string() +
                                                    " is not used \u2014 every account can write to it"}));
  const auto location = data_location(app);
  EXPECT_EQ(location.data_dir, data_root());
  EXPECT_EQ(location.refused->folder, tmp / "app" / "data");
  // The copy stays portable; only its data moves.
  EXPECT_TRUE(is_portable(app));
}

// The probe's name holds a link to a file of the user's, or a FIFO no one reads: the probe neither
// writes through the one nor waits on the other.
TEST_F(DataLocation, TheWriteProbeNeverFollowsALinkNorWaits) {
  const fs::path victim = tmp / "victim.txt";
  test::write_text(victim, "the user's own file");
  const fs::path folder = tmp / "configured";
  fs::create_directories(folder);
  // The probe's name is first a link to a file of the user's; the probe still succeeds and the
  // target keeps its text.
  fs::create_symlink(victim, folder / ".kivo-write-test");
  EXPECT_TRUE(probe_dir_writable(folder));
  EXPECT_EQ(test::read_text(victim), "the user's own file");
  // mkfifo succeeding shows that the first probe removed the link from the name.
  ASSERT_EQ(mkfifo((folder / ".kivo-write-test").c_str(), 0666), 0);
  // A FIFO with no reader would block an open for writing; the probe returns without waiting and
  // leaves no FIFO behind.
  EXPECT_TRUE(probe_dir_writable(folder));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / ".kivo-write-test")));
}

// Records the order in which the stop and restart callbacks of set_data_dir_and_restart run. The
// stop callback also notes whether tmp/B already holds a profile at the moment it runs.
class DataDirChange : public DataLocation {
 protected:
  std::vector<std::string> steps;
  Result<void> change(std::string_view folder) {
    return set_data_dir_and_restart(
        folder, [&] { steps.push_back(fs::exists(tmp / "B" / "engine-profile") ? "stop after copy" : "stop"); },
        [&] { steps.push_back("restart"); }, app);
  }
  // Reads the config stored in the data root, where the dataDir choice is kept.
  json stored() { return read_app_config(data_root()); }
};

TEST_F(DataDirChange, StopsTheEngineCopiesTheLiveProfileStoresTheTrimmedFolderAndRestarts) {
  test::write_text(data_root() / "kivo-config.json", R"({"startMinimized":true})");
  const fs::path live = data_root() / "engine-profile";
  test::write_text(live / "qBittorrent" / "config" / "qBittorrent.conf", "[Meta]\n");
  fs::create_directories(live / "Kivo" / "config");
  fs::create_symlink("../../qBittorrent/config/qBittorrent.conf", live / "Kivo" / "config" / "Kivo.conf");
  fs::create_symlink("nowhere", live / "dangling");
  fs::create_directory_symlink("qBittorrent", live / "to-folder");
  // The live profile holds a relative link to a file, a dangling link, a link to a folder and a
  // FIFO.
  ASSERT_EQ(mkfifo((live / "fifo").c_str(), 0600), 0);

  ASSERT_TRUE(change("  " + (tmp / "B").string() + " \t").ok());
  // The stop came while tmp/B had no profile yet, so the engine was stopped before the copy was
  // made.
  EXPECT_EQ(steps, (std::vector<std::string>{"stop", "restart"}));
  EXPECT_EQ(stored(), json({{"dataDir", (tmp / "B").string()}, {"startMinimized", true}}));
  const fs::path copy = tmp / "B" / "engine-profile";
  EXPECT_EQ(test::read_text(copy / "Kivo" / "config" / "Kivo.conf"), "[Meta]\n");
  // Links are copied as links, with their targets as written.
  EXPECT_EQ(fs::read_symlink(copy / "Kivo" / "config" / "Kivo.conf"), "../../qBittorrent/config/qBittorrent.conf");
  EXPECT_EQ(fs::read_symlink(copy / "dangling"), "nowhere");
  EXPECT_EQ(fs::read_symlink(copy / "to-folder"), "qBittorrent");
  // The FIFO is not copied.
  EXPECT_FALSE(fs::exists(fs::symlink_status(copy / "fifo")));
  EXPECT_FALSE(fs::exists(tmp / "B" / "engine-profile.migrating"));
  // The old profile is left in place.
  EXPECT_TRUE(fs::exists(live / "qBittorrent" / "config" / "qBittorrent.conf"));

  // An empty folder means the data root again, whose own profile is kept.
  steps.clear();
  ASSERT_TRUE(change("   ").ok());
  EXPECT_EQ(stored()["dataDir"], "");
  EXPECT_EQ(effective_data_dir(app), data_root());
  // The "stop after copy" step only records that tmp/B still holds its profile from the first
  // change; the root's own profile is used again.
  EXPECT_EQ(steps, (std::vector<std::string>{"stop after copy", "restart"}));
}

TEST_F(DataDirChange, TheProfileComesFromTheFolderInUseNotTheRoot) {
  test::write_text(data_root() / "engine-profile" / "state", "before B");
  configure((tmp / "B").string());
  test::write_text(tmp / "B" / "engine-profile" / "state", "in B");
  ASSERT_TRUE(change((tmp / "C").string()).ok());
  // The copy takes the profile of the folder in use, tmp/B, and not the one in the data root.
  EXPECT_EQ(test::read_text(tmp / "C" / "engine-profile" / "state"), "in B");
  EXPECT_EQ(stored()["dataDir"], (tmp / "C").string());
}

TEST_F(DataDirChange, RefusedFoldersChangeNothing) {
  configure((tmp / "B").string());
  test::write_text(tmp / "B" / "engine-profile" / "state", "in B");
  test::write_text(tmp / "a-file", "");
  // Each case is refused: a relative path, the profile folder of the folder in use, a folder
  // inside it, the same reached through . and .., and a path below a plain file.
  const std::string cases[] = {
      "relative/folder",
      (tmp / "B" / "engine-profile").string(),
      (tmp / "B" / "engine-profile" / "sub").string(),
      (tmp / "B" / "." / "engine-profile" / "x" / "..").string(),
      (tmp / "a-file" / "below").string(),
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(change(c).ok()) << c;
    // No callback ran, so the engine was neither stopped nor restarted.
    EXPECT_TRUE(steps.empty()) << c;
    EXPECT_EQ(stored()["dataDir"], (tmp / "B").string()) << c;
  }
  // The refused subfolder was not created.
  EXPECT_FALSE(fs::exists(tmp / "B" / "engine-profile" / "sub"));
}

TEST_F(DataDirChange, AFailedCopyLeavesNoProfileInTheNewFolderAndKeepsTheOldOne) {
  // 64 KB of data against a 4096-byte file size limit makes the copy fail partway.
  test::write_text(data_root() / "engine-profile" / "big", std::string(64 * 1024, 'x'));
  // The disk fills up during the copy.
  test::with_file_size_limit(4096, [&] { (void)change((tmp / "B").string()); });
  // Neither the final profile folder nor the temporary one remains.
  EXPECT_FALSE(fs::exists(tmp / "B" / "engine-profile"));
  EXPECT_FALSE(fs::exists(tmp / "B" / "engine-profile.migrating"));
  // dataDir was never stored, so the data root is still the folder in use.
  EXPECT_FALSE(stored().contains("dataDir"));
  EXPECT_EQ(effective_data_dir(app), data_root());
}

}  // namespace
}  // namespace kivo::engine
