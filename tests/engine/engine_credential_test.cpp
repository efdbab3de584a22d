#include "engine/engine_credential.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include <nlohmann/json.hpp>

#include "engine/engine_session.h"
#include "support/test_env.h"

namespace kivo::engine {
namespace {

namespace fs = std::filesystem;

// The reference value comes from Python's hashlib.pbkdf2_hmac("sha512", ..., 100000, 64); the engine
// signs in with a password stored this way (checked against the real engine by the integration tests).
TEST(EngineCredential, PasswordFormIsTheEnginesPbkdf2) {
  EXPECT_EQ(engine_password_pbkdf2("correct horse", "0123456789abcdef"),
            "@ByteArray(MDEyMzQ1Njc4OWFiY2RlZg==:C+dOFpKqFeIzUANU3ZXZkPDPTPiTOG2osuKiNKUrSFW2RC7gk1XaF+MReHmX9491VuSWI/"
            "UHg5Na7+8UfaJVQA==)");
  // A fresh salt each time.
  EXPECT_NE(engine_password_pbkdf2("x"), engine_password_pbkdf2("x"));
}

TEST(EngineCredential, EachCredentialIsNew) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    const auto c = make_engine_credential();
    EXPECT_EQ(c.username, "kivo");
    EXPECT_EQ(c.password.size(), 64u);
    EXPECT_EQ(c.password.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(c.password);
  }
  EXPECT_EQ(seen.size(), 8u);
}

class CredentialFile : public test::EngineHostTest {};

TEST_F(CredentialFile, LivesInTheRuntimeFolderElseTheDataFolder) {
  EXPECT_EQ(engine_credential_path(tmp / "d"), env_runtime_dir() / "kivo-engine-login.json");
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(engine_credential_path(tmp / "d"), tmp / "d" / "kivo-engine-login.json");
}

// A runtime folder that is not the user's closed own is used as if there were none.
TEST_F(CredentialFile, ARuntimeFolderOthersCanReachIsNotUsed) {
  const fs::path data = tmp / "d";
  const auto runtime_mode = [&](fs::perms mode) {
    fs::permissions(env_runtime_dir(), mode, fs::perm_options::replace);
    return engine_credential_path(data);
  };
  EXPECT_EQ(runtime_mode(fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec),
            data / "kivo-engine-login.json");
  EXPECT_EQ(runtime_mode(fs::perms::all | fs::perms::sticky_bit), data / "kivo-engine-login.json");
  EXPECT_EQ(runtime_mode(fs::perms::owner_all), env_runtime_dir() / "kivo-engine-login.json");
  if (geteuid() == 0) {
    ASSERT_EQ(chown(env_runtime_dir().c_str(), 65534, 65534), 0);
    EXPECT_EQ(engine_credential_path(data), data / "kivo-engine-login.json");
  }
  // A link, even to a good folder, is not the folder the session made.
  fs::create_directory_symlink(env_runtime_dir(), tmp / "runtime-link");
  setenv("XDG_RUNTIME_DIR", (tmp / "runtime-link").c_str(), 1);
  EXPECT_EQ(engine_credential_path(data), data / "kivo-engine-login.json");
}

// The login file's place holds a link (to a file of the user's): the link is replaced, its target kept.
TEST_F(CredentialFile, ALinkAtTheFilesPlaceIsReplaced) {
  const fs::path victim = tmp / "victim.txt";
  test::write_text(victim, "the user's own file");
  const fs::path file = engine_credential_path(tmp / "d");
  fs::create_symlink(victim, file);
  ASSERT_TRUE(write_engine_credential(file, "http://127.0.0.1:8384", {"kivo", "secret"}));
  EXPECT_EQ(test::read_text(victim), "the user's own file");
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(nlohmann::json::parse(test::read_text(file))["password"], "secret");
}

TEST_F(CredentialFile, IsReplacedWholeAndReadableByTheUserAlone) {
  const fs::path file = tmp / "d" / "kivo-engine-login.json";
  test::write_text(file, "old");
  fs::permissions(file, fs::perms::all);
  ASSERT_TRUE(write_engine_credential(file, "http://127.0.0.1:8384", {"kivo", "secret"}));
  const auto j = nlohmann::json::parse(test::read_text(file));
  EXPECT_EQ(j, nlohmann::json({{"password", "secret"}, {"url", "http://127.0.0.1:8384"}, {"username", "kivo"}}));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "d"), fs::directory_iterator()), 1);
}

TEST(EngineSession, SessionCookieAmongTheReplyHeaders) {
  const struct {
    const char* headers;
    const char* cookie;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nset-cookie: SID=YucYpSo/Eb4+LN; HttpOnly; path=/; SameSite=Strict\r\n\r\n",
       "YucYpSo/Eb4+LN"},
      {"HTTP/1.1 200 OK\r\nSet-Cookie:SID=abc\r\n", "abc"},
      {"HTTP/1.1 200 OK\r\nSet-Cookie: OTHER=1\r\nSet-Cookie: SID=two; path=/\r\n", "two"},
      {"HTTP/1.1 200 OK\r\nX-Set-Cookie: SID=no\r\nSet-Cookie: SIDX=no\r\n", ""},
      {"HTTP/1.1 200 OK\r\n\r\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(session_cookie_from_headers(c.headers), c.cookie) << c.headers;
}

}  // namespace
}  // namespace kivo::engine
