#pragma once
// Value text in the form the engine's ini reader takes back unchanged.
#include <string>
#include <string_view>

namespace kivo::engine {

// The engine reads its settings files as Latin-1 and splits or cuts unquoted values at "," and ";".
// Plain ASCII values stay as they are; others are quoted, with non-ASCII and control characters as
// "\x" escapes of their UTF-16 units (a hex digit right after an escape is escaped as well).
std::string engine_ini_value(std::string_view utf8);

}  // namespace kivo::engine
