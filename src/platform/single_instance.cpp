/*
 * Encodes and decodes the one-line JSON hand-over a second start sends, and derives the socket
 * path from XDG_RUNTIME_DIR or a per-user temporary folder.
 */
#include "platform/single_instance.h"

#include <unistd.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

namespace kivo::platform {

std::string encode_handover(const Handover& h) {
  // With no indent, dump writes one line and the appended newline ends it;
  // error_handler_t::replace keeps dump from throwing on invalid UTF-8.
  return nlohmann::json{{"args", h.args}, {"cwd", h.cwd}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         "\n";
}

std::optional<Handover> decode_handover(std::string_view line) {
  // With exceptions off, bad input parses to a discarded value, which is_object rejects, so
  // malformed text gives none.
  auto j = nlohmann::json::parse(line, nullptr, false);
  if (!j.is_object() || !j.contains("args") || !j["args"].is_array() || !j.contains("cwd") || !j["cwd"].is_string())
    return std::nullopt;
  Handover h;
  for (const auto& a : j["args"]) {
    // A single non-string argument rejects the whole hand-over.
    if (!a.is_string()) return std::nullopt;
    h.args.push_back(a.get<std::string>());
  }
  h.cwd = j["cwd"].get<std::string>();
  return h;
}

std::filesystem::path single_instance_socket_path(std::string_view identifier) {
  // Only an absolute XDG_RUNTIME_DIR is used; otherwise uid 1000 gives
  // /tmp/<identifier>-1000/instance.sock.
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir && std::filesystem::path(dir).is_absolute())
    return std::filesystem::path(dir) / (std::string(identifier) + ".sock");
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path base = tmp && *tmp ? tmp : "/tmp";
  return base / (std::string(identifier) + "-" + std::to_string(getuid())) / "instance.sock";
}

}  // namespace kivo::platform
