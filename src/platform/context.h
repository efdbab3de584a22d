#pragma once
// The compiled application context that the shell is built from: identity, version, package
// information, the default window icon, the permission grants, the scripts injected into every page
// and the embedded assets. The manifest (src/manifest/) fills it in; the shell only reads it.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/capability.h"

namespace kivo::platform {

struct Version {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
  friend bool operator==(const Version&, const Version&) = default;
};

// "major.minor.patch".
std::string version_to_string(const Version& v);

// 8-bit RGBA, rows top to bottom, not premultiplied.
struct Icon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

struct PackageInfo {
  std::string name;
  Version version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  bool global_api = true;  // inject the global scripts into every page
  // Per-service configuration by service name ("updater").
  nlohmann::json services = nlohmann::json::object();
};

// Files compiled into the executable, keyed by path ("/index.html"); each value a raw brotli stream.
struct AssetSet {
  std::map<std::string, std::string_view, std::less<>> files;
  std::vector<std::string> global_script_hashes;
};

struct AppContext {
  Config config;
  PackageInfo package;
  Icon default_window_icon;
  std::vector<Capability> capabilities;
  std::vector<std::string> global_scripts;
  AssetSet assets;
};

}  // namespace kivo::platform
