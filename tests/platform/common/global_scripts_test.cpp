#include "platform/global_scripts.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "support/node_script.h"

namespace {

using nlohmann::json;

// The core bundle comes first and creates both page globals; each service bundle waits for the core:
// run in a page without it, a bundle throws nothing and adds nothing, and after the core it adds its
// service to the shell object.
TEST(GlobalApiScripts, CoreFirstThenTheServiceBundles) {
  const auto& scripts = kivo::platform::global_api_scripts();
  ASSERT_GE(scripts.size(), 2u);
  EXPECT_NE(scripts[0].find("'__KIVO_IPC__'"), std::string::npos);
  EXPECT_NE(scripts[0].find("'__KIVO_SHELL__'"), std::string::npos);
  for (size_t i = 1; i < scripts.size(); ++i) EXPECT_EQ(scripts[i].find("__KIVO_IPC__"), std::string::npos) << i;
  if (!kivo::test::node_available()) GTEST_SKIP() << "no node";

  // Each bundle alone, then the core and every bundle: the keys of the shell object after each run.
  const std::string program =
      "const scripts = " + json(scripts).dump() +
      ";\n"
      "const run = (list) => { const window = { __KIVO_IPC_KEY__: \"key\", webkit: { messageHandlers: { kivo: { "
      "postMessage() {} } } } }; globalThis.window = window;\n"
      "  globalThis.document = { addEventListener() {} };\n"
      "  for (const s of list) (0, eval)(s);\n"
      "  return window.__KIVO_SHELL__ ? Object.keys(window.__KIVO_SHELL__).sort() : null; };\n"
      "const alone = scripts.slice(1).map((s) => { try { return run([s]); } catch (e) { return String(e); } });\n"
      "console.log(JSON.stringify({ alone, all: run(scripts), core: run([scripts[0]]) }));\n";
  const std::string out = kivo::test::run_node(program);
  const json got = json::parse(out, nullptr, false);
  ASSERT_TRUE(got.is_object()) << out;
  for (size_t i = 0; i < got["alone"].size(); ++i)
    EXPECT_TRUE(got["alone"][i].is_null()) << i + 1 << ": " << got["alone"][i];
  ASSERT_TRUE(got["all"].is_array()) << out;
  EXPECT_EQ(got["all"].size(), got["core"].size() + scripts.size() - 1) << "each bundle adds one service: " << out;
}

}  // namespace
