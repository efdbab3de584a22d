/*
 * Reads an update manifest and asks the update endpoints in turn. `parse_update_manifest`
 * validates the version first and returns none when that version is not above the running one.
 * Only after that does it look up the package entry for this platform, so an old manifest with no
 * matching package still counts as "no update". `check_endpoints` feeds each fetched body through
 * it and joins the failures of every endpoint.
 */
#include "update/update_check.h"

#include <nlohmann/json.hpp>

namespace kivo::update {

std::string release_package_name(std::string_view version) { return "kivo-" + std::string(version) + ".tar.gz"; }

Result<std::optional<UpdateRecord>> parse_update_manifest(std::string_view body, const SemVer& running) {
  // Parsing without exceptions yields a discarded value on bad input, which fails `is_object` and
  // becomes the error.
  const auto j = nlohmann::json::parse(body, nullptr, false);
  if (!j.is_object() || !j.contains("version") || !j["version"].is_string())
    return err("the update manifest is not valid");
  const std::string version = j["version"].get<std::string>();
  const auto offered = parse_semver(version);
  if (!offered) return err("the update manifest offers an invalid version");
  // An equal or older version returns an empty optional rather than an error, before any platform
  // entry is required.
  if (semver_compare(*offered, running) != std::strong_ordering::greater) return std::optional<UpdateRecord>();

  UpdateRecord record;
  record.version = version;
  if (j.contains("notes") && j["notes"].is_string()) record.notes = j["notes"].get<std::string>();
  if (j.contains("pub_date") && j["pub_date"].is_string()) record.pub_date = j["pub_date"].get<std::string>();

  // A missing "platforms" becomes an empty object. A non-object value fails the `is_object` test
  // in the loop and produces the error about a missing package.
  const auto platforms = j.value("platforms", nlohmann::json::object());
  const std::string target(UPDATE_TARGET);
  const nlohmann::json* entry = nullptr;
  // "linux-x86_64-tar.gz" is tried before "linux-x86_64", and the first object entry found wins.
  for (const std::string& key : {target + "-" + std::string(UPDATE_PACKAGE_KIND), target}) {
    if (platforms.is_object() && platforms.contains(key) && platforms[key].is_object()) {
      entry = &platforms[key];
      break;
    }
  }
  if (entry == nullptr) return err("the update has no package for " + target);
  if (!entry->contains("url") || !(*entry)["url"].is_string() || !entry->contains("signature") ||
      !(*entry)["signature"].is_string())
    return err("the update's package entry for " + target + " is not valid");
  record.url = (*entry)["url"].get<std::string>();
  record.signature = (*entry)["signature"].get<std::string>();
  return std::optional<UpdateRecord>(std::move(record));
}

Result<std::optional<UpdateRecord>> check_endpoints(const std::vector<std::string>& endpoints, const FetchFn& fetch,
                                                    const SemVer& running) {
  if (endpoints.empty()) return err("no update endpoint is configured");
  std::string failures;
  for (const auto& url : endpoints) {
    std::string why;
    auto reply = fetch(url);
    if (!reply) {
      why = reply.error();
    } else if (reply->status == 204) {
      return std::optional<UpdateRecord>();
    } else if (reply->status < 200 || reply->status > 299) {
      why = "HTTP status " + std::to_string(reply->status);
    } else {
      auto found = parse_update_manifest(reply->body, running);
      // A manifest that parses decides even when it returns none because its version is not newer.
      if (found) return found;
      why = found.error();
    }
    // For example: "a: HTTP status 500; b: the update manifest is not valid".
    failures += (failures.empty() ? "" : "; ") + url + ": " + why;
  }
  return err("the update check failed: " + failures);
}

}  // namespace kivo::update
