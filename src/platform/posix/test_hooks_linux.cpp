/*
 * Reads KIVO_TEST_<name> environment settings only in builds defining KIVO_TEST_HOOKS; otherwise,
 * or when empty, none.
 */
#include "platform/test_hooks.h"

#include <cstdlib>

namespace kivo::platform {

std::optional<std::string> test_setting(std::string_view name) {
#ifdef KIVO_TEST_HOOKS
  const std::string variable = "KIVO_TEST_" + std::string(name);
  if (const char* v = std::getenv(variable.c_str()); v && *v) return std::string(v);
#else
  (void)name;
#endif
  return std::nullopt;
}

}  // namespace kivo::platform
