#include "shell/add_push_scripts.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "shell/add_records.h"

namespace kivo::shell {

namespace {

// The base64 text of a file record too large for one script, or none.
const std::string* large_data(const nlohmann::json& item) {
  if (!item.is_object() || item.value("kind", "") != "file") return nullptr;
  const auto it = item.find("dataBase64");
  if (it == item.end() || !it->is_string()) return nullptr;
  const auto& data = it->get_ref<const std::string&>();
  return data.size() > PUSH_PART_BYTES ? &data : nullptr;
}

// A script literal of base64 text, which needs no escapes; anything else is quoted as JSON.
std::string part_literal(std::string_view part) {
  const bool plain = std::all_of(part.begin(), part.end(),
                                 [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '/' || c == '='; });
  return plain ? "\"" + std::string(part) + "\"" : pending_add_text(std::string(part));
}

}  // namespace

bool travels_in_parts(const nlohmann::json& record) { return large_data(record) != nullptr; }

std::vector<PushPart> push_parts(const std::vector<nlohmann::json>& records) {
  std::vector<PushPart> parts;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (const std::string* data = large_data(records[i]))
      for (std::size_t at = 0; at < data->size(); at += PUSH_PART_BYTES) parts.push_back({i, at});
  }
  return parts;
}

std::string push_part_script(const std::vector<nlohmann::json>& records, const PushPart& part, bool first) {
  const std::string literal =
      part_literal(std::string_view(*large_data(records[part.record])).substr(part.offset, PUSH_PART_BYTES));
  // The first part starts the page's list afresh: parts left by an earlier page state never count.
  // Each gives back a number, not the part: the shell reads the value of every script it waits for.
  return first ? "window.__KIVO_ADD_PARTS__=[" + literal + "];0;" : "window.__KIVO_ADD_PARTS__.push(" + literal + ");";
}

std::string push_records_script(const std::vector<nlohmann::json>& records, std::size_t parts) {
  const std::string push = "(window.__KIVO_ADDS__=window.__KIVO_ADDS__||[]).push.apply(window.__KIVO_ADDS__,";
  if (parts == 0) return push + pending_add_text(records) + ");";
  nlohmann::json shown = nlohmann::json::array();
  nlohmann::json part_counts = nlohmann::json::array();  // per record: how many parts hold its data
  for (const auto& item : records) {
    const std::string* data = large_data(item);
    if (data == nullptr) {
      shown.push_back(item);
      part_counts.push_back(0);
      continue;
    }
    // The record without its text, which its parts carry: never copied whole.
    nlohmann::json record = nlohmann::json::object();
    for (const auto& [key, value] : item.items())
      if (key != "dataBase64") record[key] = value;
    shown.push_back(std::move(record));
    part_counts.push_back((data->size() + PUSH_PART_BYTES - 1) / PUSH_PART_BYTES);
  }
  return "(function(r,c,p){var whole=p.length===" + std::to_string(parts) +
         ",at=0;r=r.filter(function(x,i){if(!c[i])return true;if(!whole)return false;"
         "x.dataBase64Parts=p.slice(at,at+c[i]);at+=c[i];return true;});"
         "delete window.__KIVO_ADD_PARTS__;" +
         push + "r);return whole;})(" + pending_add_text(shown) + "," + part_counts.dump() +
         ",window.__KIVO_ADD_PARTS__||[]);";
}

std::vector<std::string> pending_adds_push_scripts(const std::vector<nlohmann::json>& records) {
  const auto parts = push_parts(records);
  std::vector<std::string> scripts;
  for (std::size_t k = 0; k < parts.size(); ++k) scripts.push_back(push_part_script(records, parts[k], k == 0));
  scripts.push_back(push_records_script(records, parts.size()));
  return scripts;
}

}  // namespace kivo::shell
