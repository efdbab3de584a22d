/*
 * Keeps each labelled window's last geometry in a map, loaded from a JSON file at construction and
 * written back whole by save. record captures a window's current geometry and restore_state
 * applies the stored one; both skip denylisted labels. mu_ guards the map in record, restore_state
 * and save.
 */
#include "platform/window_state.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

namespace kivo::platform {

using json = nlohmann::json;

WindowStateStore::WindowStateStore(WindowStateConfig config, std::filesystem::path file)
    : config_(std::move(config)), file_(std::move(file)) {
  load();
}

bool WindowStateStore::denied(const std::string& label) const {
  return std::find(config_.denylist.begin(), config_.denylist.end(), label) != config_.denylist.end();
}

void WindowStateStore::load() {
  std::ifstream in(file_, std::ios::binary);
  // A missing file or malformed JSON leaves the store empty.
  if (!in) return;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const json j = json::parse(text, nullptr, false);
  if (!j.is_object()) return;
  for (const auto& [label, s] : j.items()) {
    if (!s.is_object()) continue;
    WindowGeometry g;
    // Missing fields take defaults, so an entry without a size gets 0 by 0, which restore_state
    // never applies.
    g.x = s.value("x", 0);
    g.y = s.value("y", 0);
    g.width = s.value("width", 0);
    g.height = s.value("height", 0);
    g.maximized = s.value("maximized", false);
    g.visible = s.value("visible", true);
    g.decorated = s.value("decorated", true);
    g.fullscreen = s.value("fullscreen", false);
    states_[label] = g;
  }
}

Result<void> WindowStateStore::restore_state(Window& window, unsigned flags) {
  if (denied(window.label())) return ok();
  WindowGeometry g;
  {
    std::lock_guard lock(mu_);
    auto it = states_.find(window.label());
    if (it == states_.end()) return ok();
    g = it->second;
  }
  // A stored width or height of zero or less drops STATE_SIZE, while other requested flags stay.
  if (g.width <= 0 || g.height <= 0) flags &= ~static_cast<unsigned>(STATE_SIZE);
  // Only flags both requested and enabled in the configuration are applied.
  return window.apply_geometry(g, flags & config_.flags);
}

Result<void> WindowStateStore::record(Window& window) {
  if (denied(window.label())) return ok();
  auto g = window.geometry();
  if (!g) return err(g.error());
  std::lock_guard lock(mu_);
  states_[window.label()] = *g;
  return ok();
}

Result<void> WindowStateStore::save() const {
  // The JSON is built under the lock and written after releasing it, so file work never holds the
  // map.
  json j = json::object();
  {
    std::lock_guard lock(mu_);
    for (const auto& [label, g] : states_)
      j[label] = {{"x", g.x},          {"y", g.y},
                  {"width", g.width},  {"height", g.height},
                  {"maximized", g.maximized}, {"visible", g.visible},
                  {"decorated", g.decorated}, {"fullscreen", g.fullscreen}};
  }
  std::error_code ec;
  // A folder that cannot be made is reported by the open below instead.
  std::filesystem::create_directories(file_.parent_path(), ec);
  std::ofstream out(file_, std::ios::binary | std::ios::trunc);
  if (!out) return err("cannot write " + file_.string());
  out << j.dump();
  // The stream is checked after writing too, so a failed write is reported.
  return out ? ok() : err("cannot write " + file_.string());
}

}  // namespace kivo::platform
