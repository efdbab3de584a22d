/*
 * Turns a Handover's args and cwd into one newline-terminated JSON line and back, refusing any
 * line whose args are not all strings or whose cwd is not a string.
 */
#include "platform/single_instance.h"

#include <nlohmann/json.hpp>

namespace kivo::platform {

std::string encode_handover(const Handover& h) {
  // dump(-1) keeps it on one line; invalid UTF-8 is replaced instead of throwing.
  return nlohmann::json{{"args", h.args}, {"cwd", h.cwd}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         "\n";
}

std::optional<Handover> decode_handover(std::string_view line) {
  // Parsing without exceptions yields a discarded value on bad input, which fails is_object.
  auto j = nlohmann::json::parse(line, nullptr, false);
  if (!j.is_object() || !j.contains("args") || !j["args"].is_array() || !j.contains("cwd") || !j["cwd"].is_string())
    return std::nullopt;
  Handover h;
  for (const auto& a : j["args"]) {
    if (!a.is_string()) return std::nullopt;
    h.args.push_back(a.get<std::string>());
  }
  h.cwd = j["cwd"].get<std::string>();
  return h;
}

}  // namespace kivo::platform
