/*
 * Keeps the page's and the shell's bridge names in step by scanning source text. code_of blanks
 * out comments while keeping string literals, and bridge_names_in picks the quoted command
 * prefixes and callback names from what remains. The tests compare the names in the page protocol
 * file with NAVIGATION_COMMAND_PREFIXES and PAGE_CALLBACKS, check that no other non-test source
 * under src or webui/src spells one, and fix what the scanner accepts on a small sample.
 */
#include "bridge/bridge_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kivo::bridge {
namespace {

namespace fs = std::filesystem;

// Every path below is resolved from KIVO_SOURCE_DIR.
const fs::path SOURCE_DIR = KIVO_SOURCE_DIR;
const fs::path PAGE_PROTOCOL = SOURCE_DIR / "webui/src/shell/bridge_protocol.ts";
const fs::path SHELL_PROTOCOL = SOURCE_DIR / "src/bridge/bridge_protocol.h";

std::string read_text(const fs::path& path) {
  // A missing file reads as empty text, which the first test turns into a failure naming the path.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The code of a C++ or TypeScript source: comments blanked out, string literals kept.
std::string code_of(const std::string& text) {
  std::string out;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      out += c;
      // An escaped character is copied along with its backslash, so an escaped quote does not end
      // the literal.
      if (c == '\\' && i + 1 < text.size()) out += text[++i];
      else if (c == quote) quote = 0;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
      // The loop stopped on the comment's newline, which is written here and then passed by the
      // loop's increment.
      out += '\n';
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const auto end = text.find("*/", i + 2);
      // i lands on the closing slash, which ++i then passes, while an unclosed comment swallows
      // the rest of the text. The single space keeps the tokens on either side apart.
      i = end == std::string::npos ? text.size() : end + 1;
      out += ' ';
    } else {
      if (c == '"' || c == '\'' || c == '`') quote = c;
      out += c;
    }
  }
  return out;
}

bool is_quote(char c) { return c == '"' || c == '\'' || c == '`'; }

// Literals that are a command prefix ("kivo-" and lower-case letters or hyphens, then a colon) or a
// page callback ("__kivo" and letters).
std::vector<std::string> bridge_names_in(const std::string& code) {
  std::vector<std::string> names;
  // Every occurrence of "kivo" is a candidate, and searching from at + 1 also finds overlapping
  // ones.
  for (size_t at = code.find("kivo"); at != std::string::npos; at = code.find("kivo", at + 1)) {
    const bool callback = at >= 2 && code.compare(at - 2, 2, "__") == 0;
    const size_t start = callback ? at - 2 : at;
    if (start == 0 || !is_quote(code[start - 1])) continue;
    size_t end = at + 4;
    if (callback) {
      while (end < code.size() && std::isalpha(static_cast<unsigned char>(code[end]))) ++end;
      // "__kivo" with no letter after it is not a callback.
      if (end == at + 4) continue;
    } else {
      if (end >= code.size() || code[end] != '-') continue;
      while (end < code.size() && (std::islower(static_cast<unsigned char>(code[end])) || code[end] == '-')) ++end;
      // "kivo-config.json" stops at the dot, with no colon, and is skipped.
      if (end >= code.size() || code[end] != ':') continue;
      ++end;
    }
    // The name must also end right at a quote, so a longer literal that contains one is not
    // counted.
    if (end < code.size() && is_quote(code[end])) names.push_back(code.substr(start, end - start));
  }
  return names;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<std::string> shell_names() {
  std::vector<std::string> names;
  for (const auto& [kind, prefix] : NAVIGATION_COMMAND_PREFIXES) names.emplace_back(prefix);
  for (auto callback : PAGE_CALLBACKS) names.emplace_back(callback);
  return sorted(std::move(names));
}

TEST(BridgeProtocol, ThePageKnowsTheShellsCommandsAndCallbacks) {
  const std::string page = read_text(PAGE_PROTOCOL);
  ASSERT_FALSE(page.empty()) << PAGE_PROTOCOL;
  // Each name once on each side, and the same names.
  EXPECT_EQ(sorted(bridge_names_in(code_of(page))), shell_names());
  auto unique = shell_names();
  // On a sorted list, std::unique returns end only when no name repeats.
  EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
}

TEST(BridgeProtocol, NoOtherSourceSpellsABridgeName) {
  // Tests spell the wire form on purpose; every other source takes the names from the two definitions.
  auto is_test = [](const fs::path& p) {
    const std::string name = p.filename().string();
    return name.ends_with(".test.ts") || name.ends_with(".fuzz.ts") || name == "test_support.ts";
  };
  std::vector<std::string> strays;
  for (const auto& root : {SOURCE_DIR / "src", SOURCE_DIR / "webui/src"}) {
    // recursive_directory_iterator throws when a root is missing, which fails the test.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const fs::path& p = entry.path();
      const std::string ext = p.extension().string();
      // The two definition files are skipped because they are where the names belong.
      if (!entry.is_regular_file() || is_test(p) || p == PAGE_PROTOCOL || p == SHELL_PROTOCOL) continue;
      if (ext != ".h" && ext != ".cpp" && ext != ".ts" && ext != ".svelte" && ext != ".js") continue;
      for (const auto& name : bridge_names_in(code_of(read_text(p))))
        strays.push_back(fs::relative(p, SOURCE_DIR).string() + ": " + name);
    }
  }
  EXPECT_TRUE(strays.empty()) << ::testing::PrintToString(strays);
}

TEST(BridgeProtocol, NamesInCommentsAndOtherLiteralsAreNotBridgeNames) {
  const std::string code = code_of(
      "// \"kivo-open:\" in a comment\n"
      "/* '__kivoClip' */ const a = 'http://x/kivo-quit:'; const b = \"kivo-config.json\";\n"
      "const c = `kivo-hide:`; const d = \"a\\\"b\"; const e = '__kivoFilePicked';\n");
  EXPECT_EQ(bridge_names_in(code), (std::vector<std::string>{"kivo-hide:", "__kivoFilePicked"}));
}

}  // namespace
}  // namespace kivo::bridge
