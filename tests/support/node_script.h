#pragma once
// Runs a program in node, for tests of the scripts the shell hands to pages.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_env.h"

namespace kivo::test {

inline bool node_available() { return std::system("node --version >/dev/null 2>&1") == 0; }

// What `program` prints (standard output and errors), run by node from a file of its own.
inline std::string run_node(const std::string& program) {
  TempDir tmp;
  const std::filesystem::path js = tmp.path() / "run.js";
  std::ofstream(js) << program;
  std::string out;
  if (FILE* p = popen(("node " + js.string() + " 2>&1").c_str(), "r")) {
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

}  // namespace kivo::test
