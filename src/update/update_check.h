#pragma once
// The update check: the manifest endpoints in order, the manifest itself and the version test.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/updater.h"
#include "update/semver.h"

namespace kivo::update {

using platform::UpdateRecord;

struct HttpReply {
  long status = 0;
  std::string body;
};
// One GET; an error for a request that got no reply at all.
using FetchFn = std::function<Result<HttpReply>(const std::string& url)>;

// This program's key in the manifest's "platforms", and the package kind tried before it
// ("linux-x86_64-tar.gz", then "linux-x86_64").
inline constexpr std::string_view UPDATE_TARGET = "linux-x86_64";
inline constexpr std::string_view UPDATE_PACKAGE_KIND = "tar.gz";

// The name a release signs the package of `version` under (the "file:" of its signature's trusted
// comment): "kivo-<version>.tar.gz", whatever address offers it. A signature thus holds only for the
// version it was made for, and no update host can offer an old package as a new one.
std::string release_package_name(std::string_view version);

// A manifest body: none when its version is not above `running`; an error when it is malformed,
// offers a version that is not strict SemVer, or has no package for this platform.
Result<std::optional<UpdateRecord>> parse_update_manifest(std::string_view body, const SemVer& running);

// Asks the endpoints in order. The first reply with a 2xx status and a usable manifest decides; 204
// means no update. Failed requests, other statuses and unusable manifests pass on to the next
// endpoint; when none decides, the error lists what each one answered.
Result<std::optional<UpdateRecord>> check_endpoints(const std::vector<std::string>& endpoints, const FetchFn& fetch,
                                                    const SemVer& running);

}  // namespace kivo::update
