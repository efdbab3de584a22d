// The updater service on Linux: HTTPS through libcurl, minisign checks through libsodium, and the
// package (a .tar.gz of the installation tree) installed over the program folder.
#include "update/updater_service.h"

#include <curl/curl.h>

#include <mutex>

#include "update/install_tree.h"
#include "update/minisign.h"
#include "update/progress.h"
#include "update/update_check.h"

namespace kivo::update {
namespace {

using platform::ChunkCallback;
using platform::UpdateRecord;
using platform::Updater;
using platform::UpdaterConfig;

struct Transfer {
  const ChunkCallback* on_chunk = nullptr;
  std::optional<std::uint64_t> content_length;  // of the response being received
  std::string body;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // Each response of a redirect chain starts with its status line.
  if (line.starts_with("HTTP/")) {
    t->content_length.reset();
  } else if (line.size() > 15 && strncasecmp(line.data(), "content-length:", 15) == 0) {
    t->content_length = parse_content_length(line.substr(15));
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (t->on_chunk != nullptr && *t->on_chunk) (*t->on_chunk)(size * count, t->content_length);
  t->body.append(data, size * count);
  return size * count;
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Request {
  std::string url;
  const char* accept = "application/json";
  bool compressed = true;
  const ChunkCallback* on_chunk = nullptr;
};

class LinuxUpdater final : public Updater {
 public:
  LinuxUpdater(UpdaterConfig config, SemVer running, MinisignPublicKey key)
      : config_(std::move(config)), running_(std::move(running)), key_(key) {}

  Result<std::optional<UpdateRecord>> updater_check() override {
    return check_endpoints(
        config_.endpoints,
        [this](const std::string& url) -> Result<HttpReply> {
          auto reply = get({url});
          if (!reply) return err(reply.error());
          return HttpReply{reply->first, std::move(reply->second)};
        },
        running_);
  }

  Result<std::string> updater_download(const UpdateRecord& record, const ChunkCallback& on_chunk) override {
    auto bytes = fetch({record.url, "application/octet-stream", false, &on_chunk});
    if (!bytes) return bytes;
    auto signature = decode_base64(record.signature, "the update's signature");
    if (!signature) return err(signature.error());
    if (auto verified = updater_verify_signature(*bytes, *signature); !verified) return err(verified.error());
    return bytes;
  }

  Result<std::string> updater_fetch(const std::string& url) override {
    return fetch({url, "application/octet-stream", false, nullptr});
  }

  Result<void> updater_verify_signature(std::string_view bytes, std::string_view signature_file) override {
    return minisign_verify(bytes, signature_file, key_);
  }

  Result<void> updater_install(const UpdateRecord&, const std::string& package) override {
    if (config_.program_dir.empty()) return err("cannot locate the program folder");
    return install_package(package, config_.program_dir);
  }

 private:
  // A GET with its status; redirects followed, HTTPS only, TLS 1.2 at least.
  Result<std::pair<long, std::string>> get(const Request& r) {
    init_curl_once();
    CURL* curl = curl_easy_init();
    if (!curl) return err("cannot start a download");
    Transfer t;
    t.on_chunk = r.on_chunk;
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* headers = curl_slist_append(nullptr, (std::string("Accept: ") + r.accept).c_str());
    const std::string agent = "Kivo/" + running_.to_string();
    curl_easy_setopt(curl, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    // A stalled transfer ends after a minute without a byte.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    if (r.compressed) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (!config_.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, config_.ca_file.c_str());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) return err(r.url + ": " + (error[0] ? std::string(error) : curl_easy_strerror(code)));
    return std::pair<long, std::string>{status, std::move(t.body)};
  }

  // A download: only a 2xx reply other than 204 counts.
  Result<std::string> fetch(const Request& r) {
    auto reply = get(r);
    if (!reply) return err("download failed: " + reply.error());
    if (reply->first < 200 || reply->first > 299 || reply->first == 204)
      return err("download failed: " + r.url + ": HTTP status " + std::to_string(reply->first));
    return std::move(reply->second);
  }

  UpdaterConfig config_;
  SemVer running_;
  MinisignPublicKey key_;
};

}  // namespace

Result<std::shared_ptr<Updater>> make_updater(const UpdaterConfig& config, const platform::Version& running) {
  const auto version = parse_semver(platform::version_to_string(running));
  if (!version) return err("the running version is not a semantic version");
  if (config.endpoints.empty()) return err("the updater has no endpoints");
  auto key = decode_minisign_public_key(config.pubkey);
  if (!key) return err(key.error());
  return std::shared_ptr<Updater>(std::make_shared<LinuxUpdater>(config, *version, *key));
}

}  // namespace kivo::update
