// Compresses every file of the web build as a raw brotli stream and writes
// them as a C++ table: embed_assets <web build folder> <output .cpp>.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

static std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

static std::string compress(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    std::fprintf(stderr, "brotli compression failed\n");
    std::exit(1);
  }
  out.resize(size);
  return out;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: embed_assets <dir> <out.cpp>\n");
    return 2;
  }
  const fs::path dir = argv[1];
  std::vector<fs::path> files;
  if (fs::is_directory(dir)) {
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());

  std::ostringstream os;
  os << "// Generated from the web build; do not edit.\n"
        "#include \"manifest/embedded_assets.h\"\n\n"
        "namespace kivo::manifest {\nnamespace {\n";
  std::vector<std::string> packed_files;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& packed = packed_files.emplace_back(compress(read_all(files[i])));
    os << "const unsigned char asset_" << i << "[] = {";
    for (size_t j = 0; j < packed.size(); ++j) {
      if (j % 24 == 0) os << "\n  ";
      os << static_cast<unsigned>(static_cast<unsigned char>(packed[j])) << ',';
    }
    os << "0};\n";
  }
  os << "}  // namespace\n\nconst std::vector<EmbeddedAsset>& embedded_asset_table() {\n"
        "  static const std::vector<EmbeddedAsset> table = {\n";
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string key = "/" + fs::relative(files[i], dir).generic_string();
    const std::string& packed = packed_files[i];
    os << "    {\"" << key << "\", std::string_view(reinterpret_cast<const char*>(asset_" << i << "), " << packed.size()
       << ")},\n";
  }
  os << "  };\n  return table;\n}\n\n}  // namespace kivo::manifest\n";

  const std::string text = os.str();
  if (fs::exists(argv[2]) && read_all(argv[2]) == text) return 0;
  fs::create_directories(fs::path(argv[2]).parent_path());
  std::ofstream(argv[2], std::ios::binary) << text;
  return 0;
}
