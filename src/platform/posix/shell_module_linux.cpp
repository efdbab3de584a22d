// Loads the shell module beside the executable.
#include "platform/shell_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/paths.h"

namespace kivo::platform {
namespace {

[[noreturn]] void fail(const std::string& why) {
  const std::string text = "Kivo cannot start: " + why + "\n";
  (void)!::write(2, text.data(), text.size());
  _exit(1);
}

}  // namespace

void enter_shell_module(int argc, char** argv) {
  const auto exe = current_exe_path();
  if (!exe) fail("its program file cannot be found");
  const std::string file = (exe->parent_path() / SHELL_MODULE_FILE).string();
  void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) fail(std::string("cannot load ") + ::dlerror());
  auto entry = reinterpret_cast<ShellModuleEntry>(::dlsym(module, SHELL_MODULE_ENTRY));
  if (entry == nullptr) fail(file + " has no entry " + SHELL_MODULE_ENTRY);
  entry(argc, argv);
  std::exit(0);
}

}  // namespace kivo::platform
