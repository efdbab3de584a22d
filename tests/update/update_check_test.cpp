/*
 * Checks the update check. check_endpoints asks each endpoint in order through a FetchFn and stops
 * at the first one that decides. parse_update_manifest turns a JSON manifest into an offer only
 * when its version is strictly newer than the running one. release_package_name gives the file
 * name a release signs. Endpoints answers each fetch from a table and records every address asked,
 * so tests can check both the result and the order of requests.
 */
#include "update/update_check.h"

#include <gtest/gtest.h>

#include <map>

namespace kivo::update {
namespace {

// The running version every check compares against; a manifest must offer something strictly above
// it.
const SemVer RUNNING = *parse_semver("0.3.45");

std::string manifest(
    const std::string& version,
    const std::string& platforms = R"({"linux-x86_64":{"url":"https://x/p.tar.gz","signature":"c2ln"}})") {
  return R"({"version":")" + version + R"(","notes":"New","pub_date":"2026-01-02T03:04:05Z","platforms":)" + platforms +
         "}";
}

// Endpoints answer from a table; "down" is a request without a reply.
struct Endpoints {
  std::map<std::string, std::pair<long, std::string>> replies;
  std::vector<std::string> asked;
  // The lambda captures this, so the Endpoints object must outlive every check that uses the
  // returned function.
  FetchFn fetch() {
    return [this](const std::string& url) -> Result<HttpReply> {
      asked.push_back(url);
      // map::at throws for an address missing from the table, so asking an unlisted endpoint makes
      // the test fail.
      const auto& [status, body] = replies.at(url);
      // Status 0 marks an endpoint that never replies; it becomes a transport error rather than an
      // HTTP reply.
      if (status == 0) return err("Could not connect to server");
      return HttpReply{status, body};
    };
  }
};

TEST(UpdateCheck, EndpointsInOrderFirstSuccessDecides) {
  const struct {
    const char* what;
    std::pair<long, std::string> primary, fallback;
    std::vector<std::string> asked;
    std::optional<std::string> offered;  // none: no update
  } cases[] = {
      {"primary answers", {200, manifest("0.3.46")}, {200, manifest("9.0.0")}, {"p"}, "0.3.46"},
      {"primary 500, fallback OK", {500, "oops"}, {200, manifest("0.3.46")}, {"p", "f"}, "0.3.46"},
      {"primary down, fallback OK", {0, ""}, {200, manifest("0.4.0")}, {"p", "f"}, "0.4.0"},
      {"primary 404, fallback 204", {404, ""}, {204, ""}, {"p", "f"}, std::nullopt},
      {"204 decides", {204, ""}, {200, manifest("0.4.0")}, {"p"}, std::nullopt},
      {"primary garbage, fallback OK", {200, "<html>"}, {200, manifest("0.4.0")}, {"p", "f"}, "0.4.0"},
      {"same version", {200, manifest("0.3.45")}, {200, manifest("0.4.0")}, {"p"}, std::nullopt},
      {"older version", {200, manifest("0.3.44")}, {200, manifest("0.4.0")}, {"p"}, std::nullopt},
      {"pre-release of the running version", {200, manifest("0.3.45-rc.1")}, {200, ""}, {"p"}, std::nullopt},
  };
  // In these cases, a 204 or a manifest that parses decides, even when it offers nothing. A
  // transport error, a non-success status or an unparsable body moves on to the next endpoint. So
  // a 404 followed by a 204 means no update, not an error.
  for (const auto& c : cases) {
    Endpoints e;
    e.replies = {{"p", c.primary}, {"f", c.fallback}};
    const auto r = check_endpoints({"p", "f"}, e.fetch(), RUNNING);
    ASSERT_TRUE(r) << c.what << ": " << r.error();
    EXPECT_EQ(e.asked, c.asked) << c.what;
    EXPECT_EQ(r->has_value(), c.offered.has_value()) << c.what;
    // Versions are compared only when both the result and the case hold an offer.
    if (*r && c.offered) {
      EXPECT_EQ((*r)->version, *c.offered) << c.what;
    }
  }
}

TEST(UpdateCheck, NoEndpointDecidingIsAnErrorNamingEach) {
  Endpoints e;
  e.replies = {{"p", {0, ""}}, {"f", {500, ""}}};
  const auto r = check_endpoints({"p", "f"}, e.fetch(), RUNNING);
  ASSERT_FALSE(r);
  // Each endpoint's failure is listed in order, separated by "; ". An empty endpoint list is an
  // error as well.
  EXPECT_EQ(r.error(), "the update check failed: p: Could not connect to server; f: HTTP status 500");
  EXPECT_FALSE(check_endpoints({}, e.fetch(), RUNNING));
}

TEST(UpdateCheck, ManifestFields) {
  auto r = parse_update_manifest(manifest("0.3.46"), RUNNING);
  // r is a Result holding an optional offer: the check needs it parsed and also holding an offer.
  ASSERT_TRUE(r && *r) << (r ? "none" : r.error());
  EXPECT_EQ((*r)->notes, "New");
  EXPECT_EQ((*r)->pub_date, "2026-01-02T03:04:05Z");
  EXPECT_EQ((*r)->url, "https://x/p.tar.gz");
  EXPECT_EQ((*r)->signature, "c2ln");

  // A null notes field reads as no notes rather than an error, and pub_date may be left out.
  r = parse_update_manifest(
      R"({"version":"0.4.0","notes":null,"platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})", RUNNING);
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->notes, std::nullopt);

  // The package kind's key is tried first.
  r = parse_update_manifest(manifest("0.4.0", R"({"linux-x86_64":{"url":"plain","signature":"s"},
                                                "linux-x86_64-tar.gz":{"url":"kind","signature":"s"}})"),
                            RUNNING);
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->url, "kind");
}

TEST(UpdateCheck, UnusableManifestsAreErrors) {
  // Refused: no version, a non-object, a non-string version, versions that fail strict parsing, no
  // linux-x86_64 entry, an entry without a signature, and an entry that is not an object.
  for (const std::string& bad :
       {std::string("{}"), std::string("[]"), std::string(R"({"version":4})"), manifest("0.4.0';touch /tmp/x;'"),
        manifest("v0.4.0"), manifest("0.4.0", R"({"windows-x86_64":{"url":"u","signature":"s"}})"),
        manifest("0.4.0", R"({"linux-x86_64":{"url":"u"}})"), manifest("0.4.0", R"({"linux-x86_64":"u"})")})
    EXPECT_FALSE(parse_update_manifest(bad, RUNNING)) << bad;
}

// The name a release signs its package under comes from the version offered, never from the address.
TEST(UpdateCheck, ThePackageIsSignedUnderTheNameItsVersionImplies) {
  // Build metadata stays in the name, as in the second case.
  EXPECT_EQ(release_package_name("0.3.46"), "kivo-0.3.46.tar.gz");
  EXPECT_EQ(release_package_name("1.0.0-rc.1+build.5"), "kivo-1.0.0-rc.1+build.5.tar.gz");
}

}  // namespace
}  // namespace kivo::update
