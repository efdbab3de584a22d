#pragma once
// The updater service: asks the configured update-manifest endpoints in order whether a newer
// release exists, downloads its package, verifies the package's minisign signature against the
// configured public key, and installs it over the program folder.
//
// Every operation may run on any thread; each call is independent of the others.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.h"
#include "platform/http.h"
#include "platform/result.h"

namespace kivo::platform {

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // tried in order
  std::string pubkey;                  // base64 of a minisign public-key file
  std::string install_mode;            // "passive"; the Windows installer's mode
  std::filesystem::path program_dir;   // the folder the running program was started from
  std::string ca_file;                 // extra trust anchors for HTTPS (test builds only)
};

// What the check found: the offered release and where its package is.
struct UpdateRecord {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;        // the package
  std::string signature;  // base64 of the package's minisign signature file
};

// Called once per received chunk, before the chunk is kept: its length and the response's
// Content-Length (none when absent or unusable).
using ChunkCallback = HttpChunkCallback;

// The largest update manifest, and the largest package (an installation tree is a few tens of MiB).
inline constexpr std::uint64_t UPDATE_MANIFEST_LIMIT = 1 * MIB;
inline constexpr std::uint64_t UPDATE_PACKAGE_LIMIT = 256 * MIB;

class Updater {
 public:
  virtual ~Updater() = default;
  // The newer release, none when the running version is the latest.
  virtual Result<std::optional<UpdateRecord>> updater_check() = 0;
  // The package (at most UPDATE_PACKAGE_LIMIT bytes), returned only once its signature verified for
  // the file the record offers.
  virtual Result<std::string> updater_download(const UpdateRecord& record, const ChunkCallback& on_chunk) = 0;
  // Any other file of the release (a 2xx reply other than 204 counts) of at most `limit` bytes, uncompressed.
  virtual Result<std::string> updater_fetch(const std::string& url, std::uint64_t limit) = 0;
  // Checks `bytes` against the text of a minisign signature file and the configured key, and that the
  // signature was made for the file `file_name`.
  virtual Result<void> updater_verify_signature(std::string_view bytes, std::string_view signature_file,
                                                std::string_view file_name) = 0;
  // Replaces the installation with the package; the caller restarts the program.
  virtual Result<void> updater_install(const UpdateRecord& record, const std::string& package) = 0;
};

// The service's implementation, handed to the builder: an updater from the configuration, or an
// error when the configuration is unusable.
using UpdaterFactory =
    std::function<Result<std::shared_ptr<Updater>>(const UpdaterConfig& config, const Version& running)>;

}  // namespace kivo::platform
