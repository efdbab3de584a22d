#include "manifest/embedded_assets.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string decompress(std::string_view packed) {
  std::string out;
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  size_t in_left = packed.size();
  auto* in = reinterpret_cast<const uint8_t*>(packed.data());
  BrotliDecoderResult r;
  do {
    uint8_t buf[65536];
    size_t out_left = sizeof buf;
    uint8_t* next = buf;
    r = BrotliDecoderDecompressStream(st, &in_left, &in, &out_left, &next, nullptr);
    out.append(reinterpret_cast<char*>(buf), next - buf);
  } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(st);
  EXPECT_EQ(r, BROTLI_DECODER_RESULT_SUCCESS);
  return out;
}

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
  ASSERT_GE(files, 5u);
  for (const auto& asset : table) {
    SCOPED_TRACE(std::string(asset.path));
    EXPECT_EQ(decompress(asset.compressed), read_file(root / fs::path(std::string(asset.path.substr(1)))));
  }
}
