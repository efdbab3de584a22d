/*
 * Checks the application context that build_app_context returns for an empty input: identity and
 * package fields, the version in its string and package forms, the updater service's two HTTPS
 * endpoints and install mode, the default release endpoints and updater public key, and the
 * app_version command answered through a fake app. A second group checks that the embedded asset
 * set carries one script hash and as many files as the embedded asset table. Each test builds its
 * own context, so nothing is shared between tests.
 */
#include "manifest/app_manifest.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cmath>
#include <regex>

#include "platform/app.h"
#include "shell/ipc_commands.h"
#include "support/fake_platform.h"

namespace {

using kivo::manifest::build_app_context;

TEST(AppManifest, IdentityAndPackage) {
  const auto ctx = build_app_context({});
  EXPECT_EQ(ctx.config.product_name, "Kivo");
  EXPECT_EQ(ctx.config.identifier, "app.kivo.desktop");
  EXPECT_EQ(ctx.package.description, "Kivo \u2014 modern torrent app");
  EXPECT_EQ(ctx.package.crate_name, "kivo");
}

// The project's version, in both of the forms the manifest gives it, whatever its number.
TEST(AppManifest, VersionIsTheProjectsInBothForms) {
  const auto ctx = build_app_context({});
  EXPECT_EQ(ctx.config.version, kivo::manifest::VERSION);
  // Exactly three dot-separated digit runs and nothing else, so a suffix such as 1.2.3-beta fails
  // the match.
  EXPECT_TRUE(std::regex_match(ctx.config.version, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+"))) << ctx.config.version;
  // The package version is a structured value; rendering it back must give the same string as the
  // config version.
  EXPECT_EQ(kivo::platform::version_to_string(ctx.package.version), ctx.config.version);
}

TEST(AppManifest, UpdaterTriesThePrimaryEndpointFirst) {
  const auto cfg = build_app_context({}).config.services.at("updater");
  const auto endpoints = cfg.at("endpoints");
  ASSERT_EQ(endpoints.size(), 2u);
  // Order matters: endpoints[0] is the primary and is tried first, and endpoints[1] is the
  // fallback.
  const std::string primary = endpoints[0], fallback = endpoints[1];
  EXPECT_TRUE(primary.starts_with("https://") && primary.ends_with("/updates/latest.json"));
  EXPECT_TRUE(fallback.starts_with("https://") && fallback.ends_with("/uploads/kivo/latest.json"));
  EXPECT_EQ(cfg.at("windows"), (nlohmann::json{{"installMode", "passive"}}));
}

TEST(AppManifest, DefaultBuildSettingsHaveTheReleaseShape) {
  // The exact URLs below hold only for the default hosts, so a build configured with other hosts
  // skips instead of failing.
  if (kivo::manifest::UPDATE_PRIMARY_HOST != "api.kivo.app" ||
      kivo::manifest::UPDATE_FALLBACK_HOST != "download.kivo.io")
    GTEST_SKIP() << "custom release settings";
  const auto endpoints = kivo::manifest::update_endpoints();
  EXPECT_EQ(endpoints[0], "https://api.kivo.app/updates/latest.json");
  EXPECT_EQ(endpoints[1], "https://download.kivo.io/uploads/kivo/latest.json");
  // A minisign public-key file: an untrusted comment line, then "Ed" + key id + 32-byte key in base64.
  const std::string pub(kivo::manifest::UPDATER_PUBKEY);
  // libsodium must be initialised before its helpers are used; a negative result means
  // initialisation failed.
  ASSERT_GE(sodium_init(), 0);
  // Decoded base64 is never longer than its text, so pub.size() bytes is always enough room; the
  // buffer is trimmed to len afterwards.
  std::string file(pub.size(), '\0');
  size_t len = 0;
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), pub.data(), pub.size(),
                              nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  file.resize(len);
  ASSERT_TRUE(file.starts_with("untrusted comment: "));
  const auto nl = file.find('\n');
  // Takes the second line, from just past the first newline up to the next one; if there is no
  // next newline, find gives npos and substr clips the count to the end of the text.
  const std::string key_line = file.substr(nl + 1, file.find('\n', nl + 1) - nl - 1);
  std::string key(64, '\0');
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(key.data()), key.size(), key_line.data(),
                              key_line.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  // 42 bytes is 2 for the "Ed" tag, 32 for the key, leaving 8 for the key id; the 64-byte buffer
  // only bounds the decode.
  EXPECT_EQ(len, 42u);
  EXPECT_EQ(key.substr(0, 2), "Ed");
}

TEST(AppManifest, AppVersionCommandAnswersThePackageVersion) {
  kivo::platform::Builder b;
  b.invoke_handler(kivo::shell::invoke_app_command);
  auto app = kivo::testing::FakeApp::from(std::move(b), build_app_context({}));
  // The command is sent from the main window at the engine's page URL and is answered by
  // invoke_app_command through the builder's invoke handler.
  const auto r = app->invoke("main", "http://127.0.0.1:8384/", "app_version");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, kivo::manifest::VERSION);
}

}  // namespace

namespace {

TEST(EmbeddedAssetSet, HoldsTheWebBuildAndTheGlobalScriptsHash) {
  const auto set = EMBEDDED_ASSETS;
  // The pattern is a quoted SHA-256 in base64: 32 bytes make 10 full groups of 3 (40 characters)
  // plus 2 bytes in 3 characters and one '=' pad, so 43 characters and '='.
  ASSERT_EQ(set.global_script_hashes.size(), 1u);
  // A policy's hash source: the SHA-256 in standard base64, quoted.
  EXPECT_TRUE(std::regex_match(set.global_script_hashes[0], std::regex("'sha256-[A-Za-z0-9+/]{43}='")))
      << set.global_script_hashes[0];
  EXPECT_EQ(set.files.size(), kivo::manifest::embedded_asset_table().size());
}

}  // namespace
