/*
 * Encodes update results as JSON. It produces status objects for the page callback and info
 * records for the check command, and wraps both status and progress into the bridge's reply
 * scripts. Every dump goes through `compact`, so the output has no whitespace and invalid UTF-8 in
 * a text is replaced rather than thrown on.
 */
#include "update/update_status.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "bridge/bridge_protocol.h"
#include "bridge/reply_script.h"
#include "update/progress.h"

namespace kivo::update {
namespace {

template <class Json>
std::string compact(const Json& j) {
  // An indent of -1 gives the most compact form, and the `replace` handler substitutes invalid
  // UTF-8 instead of throwing.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

template <class Json>
Json notes_value(const std::optional<std::string>& notes) {
  // A missing note is written as JSON null rather than left out.
  return notes ? Json(*notes) : Json(nullptr);
}

}  // namespace

UpdateStatus UpdateStatus::available(std::string version, std::optional<std::string> notes) {
  UpdateStatus s;
  s.kind = Kind::Available;
  s.version = std::move(version);
  s.notes = std::move(notes);
  return s;
}

// A default-constructed status already has the kind `Latest` and empty fields.
UpdateStatus UpdateStatus::latest() { return {}; }

UpdateStatus UpdateStatus::error(std::string detail) {
  UpdateStatus s;
  s.kind = Kind::Error;
  s.detail = std::move(detail);
  return s;
}

std::string update_status_json(const UpdateStatus& status) {
  // `nlohmann::json` keeps object keys sorted, so the output order does not depend on the order in
  // which keys are assigned here.
  nlohmann::json j = nlohmann::json::object();
  switch (status.kind) {
    case UpdateStatus::Kind::Available:
      j["notes"] = notes_value<nlohmann::json>(status.notes);
      j["status"] = "available";
      j["version"] = status.version;
      break;
    case UpdateStatus::Kind::Latest: j["status"] = "latest"; break;
    case UpdateStatus::Kind::Error:
      j["detail"] = status.detail;
      j["status"] = "error";
      break;
  }
  return compact(j);
}

std::string serialize_update_info(const UpdateInfo& info) {
  // `ordered_json` keeps insertion order, which gives the version, current, notes order of the
  // command's reply.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["version"] = info.version;
  j["current"] = info.current;
  j["notes"] = notes_value<nlohmann::ordered_json>(info.notes);
  return compact(j);
}

std::string encode_check_update_result(const std::optional<UpdateInfo>& info) {
  // Without info the reply is the literal text "null", which is also valid JSON.
  return info ? serialize_update_info(*info) : "null";
}

std::string update_result_script(const UpdateStatus& status) {
  return bridge::reply_script(bridge::UPDATE_RESULT_CALLBACK, update_status_json(status));
}

std::string update_progress_script(std::optional<std::uint32_t> percent) {
  return bridge::reply_script(bridge::UPDATE_PROGRESS_CALLBACK, progress_text(percent));
}

}  // namespace kivo::update
