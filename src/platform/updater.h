#pragma once
// The updater service: reads the update manifest from the configured endpoints in order, downloads the
// installer, verifies its minisign signature against the configured public key and runs it. Only the
// interface lives here; the update subsystem supplies the implementation.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace kivo::platform {

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // tried in order
  std::string pubkey;                  // base64 of a minisign public-key file
  std::string install_mode;            // "passive"
};

struct UpdateOffer {
  std::string version;
  std::string current_version;
  std::optional<std::string> notes;
  std::string download_url;
  std::string signature;
};

// Chunk length and total length (when known) of each received chunk.
using DownloadProgress = std::function<void(std::size_t chunk, std::optional<std::size_t> total)>;

class Updater {
 public:
  virtual ~Updater() = default;
  virtual const UpdaterConfig& config() const = 0;
  // The newer release, or none when the running version is the latest.
  virtual Result<std::optional<UpdateOffer>> updater_check() = 0;
  virtual Result<std::string> updater_download(const UpdateOffer& offer, DownloadProgress progress) = 0;
  virtual Result<void> updater_verify_signature(const std::string& bytes, const std::string& signature) = 0;
  // Starts the installer; on success the process ends.
  virtual Result<void> updater_install(const std::string& bytes) = 0;
};

// Builds the updater from its configuration; set by the update subsystem (none until then).
using UpdaterFactory = std::function<std::unique_ptr<Updater>(const UpdaterConfig&)>;
void set_updater_factory(UpdaterFactory factory);
std::unique_ptr<Updater> updater_build(const UpdaterConfig& config);

}  // namespace kivo::platform
