#pragma once
// The web build compiled into the executable: each file as a raw brotli stream.
#include <string_view>
#include <vector>

namespace kivo::manifest {

struct EmbeddedAsset {
  std::string_view path;        // "/index.html"
  std::string_view compressed;  // raw brotli stream
};

// Generated at build time from webui/private of the build folder.
const std::vector<EmbeddedAsset>& embedded_asset_table();

}  // namespace kivo::manifest
