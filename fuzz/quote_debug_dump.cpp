// For each input file (or each file of an input folder): one JSON line with the file's bytes and the
// reply script that hands them to the page as text, both in base64, for fuzz/quote_debug_check.mjs.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "bridge/reply_script.h"
#include "platform/common/base64.h"

namespace fs = std::filesystem;

namespace {

void dump(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string script = kivo::bridge::text_reply_script("__kivoCheck", bytes);
  std::cout << "{\"input\":\"" << kivo::platform::base64_encode(bytes) << "\",\"script\":\""
            << kivo::platform::base64_encode(script) << "\"}\n";
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const fs::path p = argv[i];
    if (fs::is_directory(p)) {
      for (const auto& e : fs::directory_iterator(p)) {
        if (e.is_regular_file()) dump(e.path());
      }
    } else {
      dump(p);
    }
  }
  return 0;
}
