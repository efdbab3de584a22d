#pragma once
// Settings that only a test build (KIVO_TEST_HOOKS) reads, from the environment variable
// "KIVO_TEST_" + name; a release build has none.
#include <optional>
#include <string>
#include <string_view>

namespace kivo::platform {

std::optional<std::string> test_setting(std::string_view name);

}  // namespace kivo::platform
