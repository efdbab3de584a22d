/*
 * Drives the create-torrent navigation command through the main-page fixture. A JSON request is
 * URI-encoded into a kivo-createtorrent: address, the navigation is refused, and the answer
 * arrives as one script that calls window.__kivoTorrentCreated with a JSON value. Tests cover a
 * successful creation with its private copy under the data root's created-torrents folder, name
 * clashes between copies, a missing source and malformed JSON, a copies path blocked by a file,
 * and a payload that cannot be percent-decoded. answer() expects exactly one evaluation, so tests
 * that send more than once clear the records between sends.
 */
#include "shell/create_torrent_navigation_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "main_page_fixture.h"
#include "support/page_encoding.h"

namespace kivo::shell {
namespace {

namespace fs = std::filesystem;

using testing::encode_uri_component;

class CreateTorrentCommand : public MainPageTest {
 protected:
  void send(const nlohmann::json& request) { send_raw(encode_uri_component(request.dump())); }
  void send_raw(const std::string& payload) {
    // The command is consumed and never loaded, so navigate_page reports false; the number before
    // the payload is passed through unchanged.
    EXPECT_FALSE(main_->navigate_page("kivo-createtorrent:1700000000000:" + payload));
    // The answer is produced asynchronously; waiting lets it reach evals before answer() reads
    // them.
    app_->wait_async();
  }
  // The one answer's value.
  nlohmann::json answer() {
    const auto evals = main_->evals();
    EXPECT_EQ(evals.size(), 1u);
    // Returns JSON null so that callers' contains() checks simply come out false.
    if (evals.empty()) return nullptr;
    const std::string prefix = "window.__kivoTorrentCreated&&window.__kivoTorrentCreated(";
    EXPECT_TRUE(evals[0].starts_with(prefix)) << evals[0];
    EXPECT_TRUE(evals[0].ends_with(");")) << evals[0];
    // Cuts off the prefix and the trailing ");" (2 characters), leaving only the JSON argument.
    return nlohmann::json::parse(evals[0].substr(prefix.size(), evals[0].size() - prefix.size() - 2));
  }
  fs::path copies() const { return data_root() / "created-torrents"; }
};

TEST_F(CreateTorrentCommand, AnswersWithTheTorrentAndKeepsAPrivateCopy) {
  load_engine_page();
  const fs::path source = tmp_ / "share" / "Holiday \"photos\"";
  fs::create_directories(source);
  std::ofstream(source / "a.jpg") << std::string(50000, 'a');
  send({{"sourcePath", source.string()}, {"trackers", "udp://t.example:6969/announce"}, {"private", true}});
  const auto reply = answer();
  ASSERT_TRUE(reply.is_object()) << reply;
  EXPECT_EQ(reply.value("name", ""), "Holiday \"photos\"");
  // savePath is the parent folder of the source, not the source itself.
  EXPECT_EQ(reply.value("savePath", ""), (tmp_ / "share").string());
  ASSERT_TRUE(reply.contains("dataBase64"));
  EXPECT_FALSE(reply.contains("error"));
  const fs::path copy = copies() / "Holiday \"photos\".torrent";
  ASSERT_TRUE(fs::is_regular_file(copy));
  EXPECT_EQ(reply.value("torrentPath", ""), copy.string());
  // Only the owner may read, write or enter the copies folder: mode 0700 and nothing else.
  EXPECT_EQ(fs::status(copies()).permissions() & fs::perms::all, fs::perms::owner_all);
  // The copy holds the bytes the page got (base64 of the file).
  std::ifstream in(copy, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_TRUE(bytes.starts_with("d")) << bytes.substr(0, 20);
  // Padded base64 takes 4 characters per 3 bytes, rounded up. For example, a 100-byte file gives
  // (102 / 3) * 4 = 136.
  EXPECT_EQ(reply["dataBase64"].get<std::string>().size(), (bytes.size() + 2) / 3 * 4);
}

// Two sources of the same name: the first copy stays, the second gets a name of its own.
TEST_F(CreateTorrentCommand, AKeptCopyIsNeverReplacedByALaterOneOfTheSameName) {
  load_engine_page();
  const auto read = [](const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  std::vector<std::string> made;
  for (const char* parent : {"one", "two", "three"}) {
    const fs::path source = tmp_ / parent / "album";
    fs::create_directories(source);
    // The fill byte differs per round ('a', 'b', 'c'), so the three torrents differ.
    std::ofstream(source / "a.bin") << std::string(20000, static_cast<char>('a' + made.size()));
    // Clears the previous round's evaluation so that answer() sees exactly one.
    main_->clear_records();
    send({{"sourcePath", source.string()}});
    ASSERT_FALSE(answer().contains("error"));
    made.push_back(
        read(copies() / (made.empty() ? "album.torrent" : "album (" + std::to_string(made.size() + 1) + ").torrent")));
  }
  EXPECT_EQ(made.size(), 3u);
  for (const auto& bytes : made) EXPECT_TRUE(bytes.starts_with("d"));
  EXPECT_NE(made[0], made[1]);
  EXPECT_NE(made[1], made[2]);
  // The first file still holds the first round's bytes after the two later creations.
  EXPECT_EQ(read(copies() / "album.torrent"), made[0]);
}

TEST_F(CreateTorrentCommand, AMissingSourceOrABadRequestIsAnsweredWithAnError) {
  load_engine_page();
  send({{"sourcePath", (tmp_ / "nowhere").string()}});
  auto reply = answer();
  EXPECT_TRUE(reply.contains("error")) << reply;
  EXPECT_FALSE(reply.contains("dataBase64"));
  main_->clear_records();
  send_raw(encode_uri_component("not json"));
  reply = answer();
  EXPECT_TRUE(reply.contains("error")) << reply;
  // Neither failed request created the copies folder.
  EXPECT_FALSE(fs::exists(copies()));
}

// The kept file is what the page points the user at: without it the creation has failed.
TEST_F(CreateTorrentCommand, ACopyThatCannotBeKeptFailsTheCreation) {
  load_engine_page();
  const fs::path source = tmp_ / "share" / "album";
  fs::create_directories(source);
  std::ofstream(source / "a.bin") << std::string(20000, 'a');
  fs::create_directories(copies().parent_path());
  // A regular file sits where the copies folder would have to be created.
  std::ofstream(copies()) << "a file where the folder belongs";
  send({{"sourcePath", source.string()}});
  const auto reply = answer();
  EXPECT_TRUE(reply.contains("error")) << reply;
  EXPECT_FALSE(reply.contains("dataBase64"));
  EXPECT_FALSE(reply.contains("torrentPath"));
}

TEST_F(CreateTorrentCommand, APayloadThatDoesNotDecodeGetsNoAnswer) {
  load_engine_page();
  // "%zz" is not a valid escape, so the payload cannot be decoded and no script is run at all.
  send_raw("%zz");
  EXPECT_TRUE(main_->evals().empty());
}

}  // namespace
}  // namespace kivo::shell
