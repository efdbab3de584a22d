// The updater service on Linux: HTTPS through the HTTP module, minisign checks through libsodium,
// and the package (a .tar.gz of the installation tree) installed over the program folder.
#include "update/updater_service.h"

#include "platform/common/base64.h"
#include "platform/http.h"
#include "update/install_tree.h"
#include "update/minisign.h"
#include "update/update_check.h"

namespace kivo::update {
namespace {

using platform::ChunkCallback;
using platform::Updater;
using platform::UpdaterConfig;
using platform::UpdateRecord;

// Holds the configuration, the running version and the minisign key. Every request it makes is
// built by https_get, so all of them share the HTTPS-only, timeout and user-agent settings.
class LinuxUpdater final : public Updater {
 public:
  LinuxUpdater(UpdaterConfig config, SemVer running, MinisignPublicKey key)
      : config_(std::move(config)), running_(std::move(running)), key_(key) {}

  Result<std::optional<UpdateRecord>> updater_check() override {
    // Hands check_endpoints a fetcher for each URL plus the running version; choosing the endpoint
    // and comparing versions is left to check_endpoints.
    return check_endpoints(
        config_.endpoints,
        [this](const std::string& url) -> Result<HttpReply> {
          auto request = https_get(url, "application/json", platform::UPDATE_MANIFEST_LIMIT);
          request.decompress = true;
          auto reply = platform::http_request(request);
          if (!reply) {
            // The check names each endpoint itself.
            std::string_view why = reply.error();
            if (why.starts_with(url + ": ")) why.remove_prefix(url.size() + 2);
            return err(std::string(why));
          }
          // Any status is passed on, leaving check_endpoints to judge it.
          return HttpReply{reply->status, std::move(reply->body)};
        },
        running_);
  }

  Result<std::string> updater_download(const UpdateRecord& record, const ChunkCallback& on_chunk) override {
    auto request = https_get(record.url, "application/octet-stream", platform::UPDATE_PACKAGE_LIMIT);
    request.on_chunk = on_chunk;
    auto bytes = fetch(request);
    // fetch has already rejected a failed transfer or a non-2xx reply; its error passes through
    // unchanged.
    if (!bytes) return bytes;
    const auto signature = platform::base64_decode(record.signature);
    if (!signature) return err("the update's signature is not valid base64");
    // The downloaded bytes are returned only once the signature check against the key has passed.
    if (auto verified = updater_verify_signature(*bytes, *signature, release_package_name(record.version)); !verified)
      return err(verified.error());
    return bytes;
  }

  Result<std::string> updater_fetch(const std::string& url, std::uint64_t limit) override {
    return fetch(https_get(url, "application/octet-stream", limit));
  }

  Result<void> updater_verify_signature(std::string_view bytes, std::string_view signature_file,
                                        std::string_view file_name) override {
    return minisign_verify(bytes, signature_file, key_, file_name);
  }

  Result<void> updater_install(const UpdateRecord&, const std::string& package) override {
    // An empty program_dir is refused before install_package is called.
    if (config_.program_dir.empty()) return err("cannot locate the program folder");
    return install_package(package, config_.program_dir);
  }

 private:
  // A GET: redirects followed, HTTPS only, TLS 1.2 at least; a transfer that stalls for a minute ends.
  platform::HttpRequest https_get(const std::string& url, const char* accept, std::uint64_t limit) const {
    platform::HttpRequest r;
    r.url = url;
    r.headers = {std::string("Accept: ") + accept};
    r.body_limit = limit;
    r.https_only = true;
    r.follow_redirects = true;
    // The user agent carries the running version, for example "Kivo/1.4.0".
    r.user_agent = "Kivo/" + running_.to_string();
    r.ca_file = config_.ca_file;
    r.connect_timeout = std::chrono::seconds(15);
    // The connect timeout and the stall limit bound how long a dead server can hold the task.
    r.stall_limit = std::chrono::seconds(60);
    return r;
  }

  // A download: only a 2xx reply other than 204 counts.
  static Result<std::string> fetch(const platform::HttpRequest& r) {
    auto reply = platform::http_request(r);
    if (!reply) return err("download failed: " + reply.error());
    // For example, 200 and 206 pass, while 204 and 404 fail, the latter as "download failed:
    // <url>: HTTP status 404".
    if (reply->status < 200 || reply->status > 299 || reply->status == 204)
      return err("download failed: " + r.url + ": HTTP status " + std::to_string(reply->status));
    return std::move(reply->body);
  }

  UpdaterConfig config_;
  SemVer running_;
  MinisignPublicKey key_;
};

}  // namespace

// Checks the configuration in order: the running version must parse as SemVer, the endpoint list
// must not be empty, and the public key must decode. The first failure found is the error
// returned.
Result<std::shared_ptr<Updater>> make_updater(const UpdaterConfig& config, const platform::Version& running) {
  const auto version = parse_semver(platform::version_to_string(running));
  if (!version) return err("the running version is not a semantic version");
  if (config.endpoints.empty()) return err("the updater has no endpoints");
  auto key = decode_minisign_public_key(config.pubkey);
  if (!key) return err(key.error());
  // The pointer is converted to the Updater interface to match the Result's type.
  return std::shared_ptr<Updater>(std::make_shared<LinuxUpdater>(config, *version, *key));
}

}  // namespace kivo::update
