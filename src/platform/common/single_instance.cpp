#include "platform/single_instance.h"

#include <nlohmann/json.hpp>

#include "platform/common/base64.h"
#include "platform/common/text.h"

namespace kivo::platform {

// "args" and "cwd" hold text (bytes that are not UTF-8 replaced). Only when some of it is not
// UTF-8 do "argsBase64" and "cwdBase64" carry the exact bytes beside it; a reader that does not
// know them still gets the text.
std::string encode_handover(const Handover& h) {
  nlohmann::json j{{"args", h.args}, {"cwd", h.cwd}};
  bool args_are_text = true;
  for (const auto& a : h.args) args_are_text = args_are_text && is_valid_utf8(a);
  if (!args_are_text) {
    auto& raw = j["argsBase64"] = nlohmann::json::array();
    for (const auto& a : h.args) raw.push_back(base64_encode(a));
  }
  if (!is_valid_utf8(h.cwd)) j["cwdBase64"] = base64_encode(h.cwd);
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

namespace {

// The bytes of "argsBase64" when it is a list of valid base64 texts, one per argument.
std::optional<std::vector<std::string>> raw_arguments(const nlohmann::json& j, std::size_t count) {
  const auto it = j.find("argsBase64");
  if (it == j.end() || !it->is_array() || it->size() != count) return std::nullopt;
  std::vector<std::string> args;
  for (const auto& a : *it) {
    if (!a.is_string()) return std::nullopt;
    auto bytes = base64_decode(a.get_ref<const std::string&>());
    if (!bytes) return std::nullopt;
    args.push_back(std::move(*bytes));
  }
  return args;
}

}  // namespace

std::optional<Handover> decode_handover(std::string_view line) {
  auto j = nlohmann::json::parse(line, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  const auto args = j.find("args");
  const auto cwd = j.find("cwd");
  if (args == j.end() || !args->is_array() || cwd == j.end() || !cwd->is_string()) return std::nullopt;
  Handover h;
  for (const auto& a : *args) {
    if (!a.is_string()) return std::nullopt;
    h.args.push_back(a.get<std::string>());
  }
  h.cwd = cwd->get<std::string>();
  // The exact bytes, where they came along and read well.
  if (auto raw = raw_arguments(j, h.args.size())) h.args = std::move(*raw);
  if (const auto raw_cwd = j.find("cwdBase64"); raw_cwd != j.end() && raw_cwd->is_string()) {
    if (auto bytes = base64_decode(raw_cwd->get_ref<const std::string&>())) h.cwd = std::move(*bytes);
  }
  return h;
}

}  // namespace kivo::platform
