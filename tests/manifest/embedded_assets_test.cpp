/*
 * Checks that the embedded asset table holds exactly the regular files under the web build
 * directory and that every entry, once Brotli-decompressed, equals that file's bytes on disk.
 */
#include "manifest/embedded_assets.h"
#include "platform/common/brotli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(EmbeddedAssets, EveryFileOfTheWebBuildIsEmbeddedUnchanged) {
  const fs::path root = fs::path(KIVO_BUILD_DIR) / "webui" / "private";
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) ++files;
  const auto& table = kivo::manifest::embedded_asset_table();
  ASSERT_EQ(table.size(), files);
  // A lower bound, so an empty build directory cannot pass against an empty table.
  ASSERT_GE(files, 5u);
  for (const auto& asset : table) {
    SCOPED_TRACE(std::string(asset.path));
    // Asset paths begin with '/', which is dropped so the path joins under root instead of
    // replacing it.
    EXPECT_EQ(kivo::platform::brotli_decompress(asset.compressed),
              read_file(root / fs::path(std::string(asset.path.substr(1)))));
  }
}
