/*
 * Tests the INI merge used for the engine's settings files. split_ini_key splits each Section\key
 * setting at its first backslash, split_ini_lines reads old text into lines, and merge_ini_text
 * puts each setting under the first header of its section while dropping old lines with that key
 * anywhere, adds a default only where its key is in no section, and appends missing sections at
 * the end. merge_engine_ini does the same to a file on disk, which it replaces whole.
 */
#include "engine/ini_merge.h"

#include <gtest/gtest.h>

#include "support/test_env.h"

namespace kivo::engine {
namespace {

namespace fs = std::filesystem;

// A small stand-in for the engine's settings: two sections and a default.
const std::vector<IniSetting> kSettings = {
    {"Preferences\\WebUI\\Enabled", "true"},
    {"Preferences\\WebUI\\Port", "8384"},
    {"Application\\FileLogger\\Enabled", "true"},
};
// The default's key is filled in only when no section already has it, whereas the settings always
// replace old lines.
const std::vector<IniSetting> kDefaults = {{"BitTorrent\\Session\\IgnoreSlowTorrentsForQueueing", "true"}};

struct MergeCase {
  const char* name;
  std::string before;
  std::string after;
};

class MergeTable : public ::testing::TestWithParam<MergeCase> {};

// Each row compares merge_ini_text's output for the given old text with the expected text.
TEST_P(MergeTable, Merges) { EXPECT_EQ(merge_ini_text(GetParam().before, kSettings, kDefaults), GetParam().after); }

// The rows show the rules: a header counts after trimming, and only its first occurrence gets our
// lines, placed before the section's old ones; an old key line is matched after leading blanks up
// to the = sign, case and all, so WebUI\Port =2 and webui\port=3 stay; LegalNotice with
// Accepted=true is added only when no such header exists, and a kept Accepted=false stays; a
// byte-order mark makes its line no header; line ends come out as bare newlines.
INSTANTIATE_TEST_SUITE_P(
    EngineIni, MergeTable,
    ::testing::Values(
        MergeCase{"Empty", "",
                  "[LegalNotice]\nAccepted=true\n"
                  "[Preferences]\nWebUI\\Enabled=true\nWebUI\\Port=8384\n"
                  "[Application]\nFileLogger\\Enabled=true\n"
                  "[BitTorrent]\nSession\\IgnoreSlowTorrentsForQueueing=true\n"},
        MergeCase{"OldPortGoneOursUnderFirstHeaderBeforeTheSectionsOtherLines",
                  "[LegalNotice]\nAccepted=true\n[BitTorrent]\nSession\\Port=1\n"
                  "[Preferences]\nGeneral\\Locale=de\nWebUI\\Port=9090\nWebUI\\Username=u\n[Meta]\nX=1\n",
                  "[LegalNotice]\nAccepted=true\n[BitTorrent]\nSession\\IgnoreSlowTorrentsForQueueing=true\n"
                  "Session\\Port=1\n[Preferences]\nWebUI\\Enabled=true\nWebUI\\Port=8384\nGeneral\\Locale=de\n"
                  "WebUI\\Username=u\n[Meta]\nX=1\n[Application]\nFileLogger\\Enabled=true\n"},
        MergeCase{"IndentedKeyRemovedBlankBeforeEqualsKept",
                  "[LegalNotice]\n[Preferences]\n  \tWebUI\\Port=1\nWebUI\\Port =2\nwebui\\port=3\n",
                  "[LegalNotice]\n[Preferences]\nWebUI\\Enabled=true\nWebUI\\Port=8384\nWebUI\\Port =2\n"
                  "webui\\port=3\n[Application]\nFileLogger\\Enabled=true\n"
                  "[BitTorrent]\nSession\\IgnoreSlowTorrentsForQueueing=true\n"},
        MergeCase{"OurKeyUnderAnotherSectionRemoved",
                  "[LegalNotice]\n[Meta]\nWebUI\\Port=1\nFileLogger\\Enabled=false\n",
                  "[LegalNotice]\n[Meta]\n[Preferences]\nWebUI\\Enabled=true\nWebUI\\Port=8384\n"
                  "[Application]\nFileLogger\\Enabled=true\n"
                  "[BitTorrent]\nSession\\IgnoreSlowTorrentsForQueueing=true\n"},
        MergeCase{"HeaderTwiceOursUnderTheFirstTrimmedHeaderCounts",
                  "[LegalNotice]\n  [Preferences]  \nA=1\n[Preferences]\nB=2\n",
                  "[LegalNotice]\n  [Preferences]  \nWebUI\\Enabled=true\nWebUI\\Port=8384\nA=1\n[Preferences]\n"
                  "B=2\n[Application]\nFileLogger\\Enabled=true\n"
                  "[BitTorrent]\nSession\\IgnoreSlowTorrentsForQueueing=true\n"},
        MergeCase{"CarriageReturnsAtLineEndsDroppedLoneOnesKept", "[LegalNotice]\r\nA=1\r\r\nB=x\ry\r\nC=last\r",
                  "[LegalNotice]\nA=1\nB=x\ry\nC=last\n[Preferences]\nWebUI\\Enabled=true\nWebUI\\Port=8384\n"
                  "[Application]\nFileLogger\\Enabled=true\n"
                  "[BitTorrent]\nSession\\IgnoreSlowTorrentsForQueueing=true\n"},
        MergeCase{"RefusedLegalNoticeAndUsersDefaultKept",
                  "[LegalNotice]\nAccepted=false\n[BitTorrent]\nSession\\IgnoreSlowTorrentsForQueueing=false\n",
                  "[LegalNotice]\nAccepted=false\n[BitTorrent]\nSession\\IgnoreSlowTorrentsForQueueing=false\n"
                  "[Preferences]\nWebUI\\Enabled=true\nWebUI\\Port=8384\n"
                  "[Application]\nFileLogger\\Enabled=true\n"},
        MergeCase{"ByteOrderMarkKeepsTheFirstLineFromBeingAHeader", "\xEF\xBB\xBF[LegalNotice]\nAccepted=true\n",
                  "\xEF\xBB\xBF[LegalNotice]\nAccepted=true\n[LegalNotice]\nAccepted=true\n"
                  "[Preferences]\nWebUI\\Enabled=true\nWebUI\\Port=8384\n"
                  "[Application]\nFileLogger\\Enabled=true\n"
                  "[BitTorrent]\nSession\\IgnoreSlowTorrentsForQueueing=true\n"},
        MergeCase{"ByteOrderMarkBeforeOurSectionAddsASecondHeader", "\xEF\xBB\xBF[Preferences]\nA=1\n[LegalNotice]\n",
                  "\xEF\xBB\xBF[Preferences]\nA=1\n[LegalNotice]\n"
                  "[Preferences]\nWebUI\\Enabled=true\nWebUI\\Port=8384\n"
                  "[Application]\nFileLogger\\Enabled=true\n"
                  "[BitTorrent]\nSession\\IgnoreSlowTorrentsForQueueing=true\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineIni, SplitIniKeyTakesTheSectionBeforeTheFirstBackslash) {
  // A key with no backslash goes to Preferences, and a trailing backslash gives an empty key.
  const auto entries = split_ini_key({{"Preferences\\WebUI\\Port", "1"}, {"Port", "2"}, {"Meta\\", "3"}});
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].section, "Preferences");
  EXPECT_EQ(entries[0].key, "WebUI\\Port");
  EXPECT_EQ(entries[0].value, "1");
  EXPECT_EQ(entries[1].section, "Preferences");
  EXPECT_EQ(entries[1].key, "Port");
  EXPECT_EQ(entries[2].section, "Meta");
  EXPECT_EQ(entries[2].key, "");
}

TEST(EngineIni, MissingEntriesLookInEverySectionAndKeepOrder) {
  const auto defaults = split_ini_key({{"A\\x", "1"}, {"B\\y", "2"}, {"C\\z", "3"}});
  // Keys are matched in any section after leading blanks, so y is present, while z =1 is a
  // different key; the result keeps the defaults' order.
  const auto missing = missing_ini_entries(defaults, {"[Other]", " y=false", "z =1"});
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing[0].key, "x");
  EXPECT_EQ(missing[1].key, "z");
}

TEST(EngineIni, SplitLines) {
  // Empty text has no lines and a final newline opens no empty line; every carriage return at a
  // line's end is dropped, one inside a line is kept.
  EXPECT_TRUE(split_ini_lines("").empty());
  EXPECT_EQ(split_ini_lines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(split_ini_lines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
  // Found by fuzzing: a line that kept a carriage return was read back without it, so a second
  // merge changed the file.
  EXPECT_EQ(split_ini_lines("a\r\r\nb\r"), (std::vector<std::string>{"a", "b"}));
  // A lone carriage return after the last newline makes no line.
  EXPECT_EQ(split_ini_lines("a\n\r"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(split_ini_lines("a\rb"), (std::vector<std::string>{"a\rb"}));
}

class EngineIniFile : public test::EngineHostTest {};

TEST_F(EngineIniFile, WritesAMissingFileAndRewritesAnExistingOne) {
  const auto file = tmp / "Kivo.ini";
  // A missing file is created from the empty text.
  ASSERT_TRUE(merge_engine_ini(file, kSettings, kDefaults).ok());
  const std::string first = test::read_text(file);
  EXPECT_TRUE(first.starts_with("[LegalNotice]\nAccepted=true\n"));
  ASSERT_TRUE(merge_engine_ini(file, kSettings, kDefaults).ok());
  EXPECT_EQ(test::read_text(file), first) << "a second merge changes nothing";
}

// Lines of another encoding stay byte for byte; Kivo's keys land even with a value that does not
// decode, so the engine takes the login of this start.
TEST_F(EngineIniFile, LinesThatAreNotUtf8StayAndKivosKeysLand) {
  const auto file = tmp / "Kivo.conf";
  // Three lines hold bytes that are not UTF-8, one of them WebUI\Port, whose value does not
  // decode.
  test::write_text(file, "[Preferences]\nGeneral\\Locale=\xFF\xFE\nWebUI\\Port=\xFF\n\xC3(=1\n");
  test::LogCapture logs;
  ASSERT_TRUE(merge_engine_ini(file, kSettings, kDefaults).ok());
  // The old WebUI\Port line is dropped anyway and the other two stay as bytes; new sections follow
  // at the end.
  EXPECT_EQ(test::read_text(file),
            "[Preferences]\nWebUI\\Enabled=true\nWebUI\\Port=8384\nGeneral\\Locale=\xFF\xFE\n\xC3(=1\n"
            "[LegalNotice]\nAccepted=true\n[Application]\nFileLogger\\Enabled=true\n"
            "[BitTorrent]\nSession\\IgnoreSlowTorrentsForQueueing=true\n");
  ASSERT_EQ(logs.records.size(), 1u);
  // The count includes the line that was replaced.
  EXPECT_EQ(logs.records[0], "WARN " + file.string() + ": 3 lines are not UTF-8 text and kept as they are");
}

// A file that is no text, or one too large to read, is kept beside and written with Kivo's keys.
TEST_F(EngineIniFile, AFileThatCannotBeMergedIsKeptBesideAndWrittenAnew) {
  const auto file = tmp / "Kivo.conf";
  const auto kept = tmp / "Kivo.conf.unreadable";
  // Text with a NUL counts as binary, and its length is given because a string built from the bare
  // literal would end at the NUL; a header plus ENGINE_INI_LIMIT bytes is over the limit.
  const struct {
    const char* name;
    std::string bytes;
    const char* logged;
  } cases[] = {
      {"binary", std::string("[Preferences]\nWebUI\\Port=1\n\0\x01\x02", 30), " is not a text file"},
      {"too large", "[Preferences]\n" + std::string(ENGINE_INI_LIMIT, 'x'), ": larger than "},
  };
  for (const auto& c : cases) {
    test::write_text(file, c.bytes);
    test::LogCapture logs;
    ASSERT_TRUE(merge_engine_ini(file, kSettings, kDefaults).ok()) << c.name;
    // Written anew means the same text as a merge into empty text.
    EXPECT_EQ(test::read_text(file), merge_ini_text("", kSettings, kDefaults)) << c.name;
    EXPECT_EQ(test::read_text(kept), c.bytes) << c.name;
    ASSERT_EQ(logs.records.size(), 1u) << c.name;
    EXPECT_TRUE(logs.records[0].starts_with("WARN " + file.string() + c.logged)) << logs.records[0];
    EXPECT_TRUE(logs.records[0].ends_with("; it is kept beside as Kivo.conf.unreadable and written anew"))
        << logs.records[0];
  }
}

// The engine's start leaves Kivo's file as a link to the engine's own, which it then replaces with
// the merged file: a file that could not be merged is kept as a copy, not as that link.
TEST_F(EngineIniFile, AFileThatCannotBeMergedBehindALinkIsKeptAsACopy) {
  const auto engine_file = tmp / "qBittorrent" / "config" / "qBittorrent.conf";
  // The explicit length 28 keeps the bytes after the NUL.
  const std::string binary("[Preferences]\0\x01WebUI\\Port=1\n", 28);
  test::write_text(engine_file, binary);
  const auto file = tmp / "Kivo" / "config" / "Kivo.conf";
  fs::create_directories(file.parent_path());
  fs::create_symlink("../../qBittorrent/config/qBittorrent.conf", file);
  // The merge sees binary text through the link and keeps it beside.
  ASSERT_TRUE(merge_engine_ini(file, kSettings, kDefaults).ok());
  fs::rename(file, engine_file);  // as the engine's start does
  const auto kept = tmp / "Kivo" / "config" / "Kivo.conf.unreadable";
  // The kept file is a regular copy with owner read-write only, so it does not follow the engine's
  // file once that is replaced.
  EXPECT_FALSE(fs::is_symlink(kept));
  EXPECT_EQ(test::read_text(kept), binary);
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // The engine's file now holds the merge, as after a real start.
  EXPECT_EQ(test::read_text(engine_file), merge_ini_text("", kSettings, kDefaults));
}

// A link at the file's place is replaced by the merged file; whatever it pointed to stays as it was.
TEST_F(EngineIniFile, ALinkAtTheFilesPlaceIsReplacedAndItsTargetKept) {
  const auto target = tmp / "qBittorrent" / "config" / "qBittorrent.conf";
  test::write_text(target, "[Meta]\nMigrationVersion=4\n");
  const auto link = tmp / "Kivo" / "config" / "Kivo.conf";
  fs::create_directories(link.parent_path());
  fs::create_symlink("../../qBittorrent/config/qBittorrent.conf", link);
  // Merging through the link reads the target's text, then puts a file at the link's place.
  ASSERT_TRUE(merge_engine_ini(link, kSettings, kDefaults).ok());
  EXPECT_FALSE(fs::is_symlink(link));
  // Old lines come first and new sections follow.
  EXPECT_TRUE(test::read_text(link).starts_with("[Meta]\nMigrationVersion=4\n[LegalNotice]\n"));
  EXPECT_EQ(test::read_text(target), "[Meta]\nMigrationVersion=4\n");
}

// A disk that fills up while the settings are written: the engine's file keeps its whole old text
// (the engine would otherwise start on the part that fitted).
TEST_F(EngineIniFile, AFullDiskLeavesTheEnginesFileWhole) {
  const auto file = tmp / "Kivo" / "config" / "Kivo.conf";
  std::string old = "[Meta]\nMigrationVersion=4\n[BitTorrent]\n";
  // Old text grows past 6600 bytes, far over the 2048-byte limit, so the merged file cannot be
  // written whole.
  for (int i = 0; old.size() < 6600; ++i) old += "Session\\Setting" + std::to_string(i) + "=some value\n";
  test::write_text(file, old);
  // The helper limits file size to 2048 bytes during the call; the result is ignored and only the
  // disk is checked.
  test::with_file_size_limit(2048, [&] { (void)merge_engine_ini(file, kSettings, kDefaults); });
  EXPECT_EQ(test::read_text(file), old);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
  // Without the limit the same merge succeeds and keeps the old lines.
  ASSERT_TRUE(merge_engine_ini(file, kSettings, kDefaults).ok());
  const std::string merged = test::read_text(file);
  EXPECT_NE(merged.find("Session\\Setting0=some value\n"), std::string::npos);
  EXPECT_GT(merged.size(), old.size());
}

TEST_F(EngineIniFile, ReportsAFailedWrite) {
  fs::create_directories(tmp / "Kivo.ini");  // a folder where the file should be
  // The failure is reported through ok(), not by a throw.
  EXPECT_FALSE(merge_engine_ini(tmp / "Kivo.ini", kSettings, kDefaults).ok());
}

}  // namespace
}  // namespace kivo::engine
