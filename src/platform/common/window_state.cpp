/*
 * Keeps each window's last geometry by window label, both in memory and in a JSON object that maps
 * each label to x, y, width, height and four flags. The constructor loads the file once. record
 * copies a window's current geometry into the map, and save writes the whole map back.
 * restore_state applies a stored entry, masked by the configured flags and fitted to the work
 * area. Denylisted labels are neither recorded nor restored, and mu_ guards the shared map.
 */
#include "platform/window_state.h"

#include <algorithm>
#include <climits>

#include <nlohmann/json.hpp>

#include "platform/files.h"

namespace kivo::platform {

using json = nlohmann::json;

WindowStateStore::WindowStateStore(WindowStateConfig config, std::filesystem::path file)
    : config_(std::move(config)), file_(std::move(file)) {
  load();
}

bool WindowStateStore::denied(const std::string& label) const {
  return std::find(config_.denylist.begin(), config_.denylist.end(), label) != config_.denylist.end();
}

namespace {

// A member of the wrong type, or a number out of range, reads as absent.
int int_member(const json& s, const char* key, int absent) {
  const auto it = s.find(key);
  // A float such as 1.5, a string or a missing key reads as absent.
  if (it == s.end() || !it->is_number_integer()) return absent;
  // nlohmann holds parsed non-negative integers as unsigned, so they take this branch; any above
  // INT_MAX read as absent.
  if (it->is_number_unsigned()) {
    const auto v = it->get<unsigned long long>();
    return v <= static_cast<unsigned long long>(INT_MAX) ? static_cast<int>(v) : absent;
  }
  const auto v = it->get<long long>();
  // A value such as -3000000000 falls below INT_MIN and reads as absent.
  return v >= INT_MIN && v <= INT_MAX ? static_cast<int>(v) : absent;
}

bool bool_member(const json& s, const char* key, bool absent) {
  const auto it = s.find(key);
  return it != s.end() && it->is_boolean() ? it->get<bool>() : absent;
}

// `v` within [lo, hi]; `lo` when the range is empty.
long long clamp_to(long long v, long long lo, long long hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

// Each side is capped at the area, then raised to the restore minimum, so the minimum wins in an
// area smaller than it. The position is then clamped so the box lies inside, in long long so sums
// near INT_MAX cannot overflow. Example: with an area of x 0 and width 1920, a window at x 1500
// with width 800 gets hi 1120, so x becomes 1120.
WindowGeometry fit_to_work_area(WindowGeometry g, const ScreenArea& area) {
  g.width = std::max(std::min(g.width, area.width), RESTORED_MIN_WIDTH);
  g.height = std::max(std::min(g.height, area.height), RESTORED_MIN_HEIGHT);
  g.x = static_cast<int>(clamp_to(g.x, area.x, static_cast<long long>(area.x) + area.width - g.width));
  g.y = static_cast<int>(clamp_to(g.y, area.y, static_cast<long long>(area.y) + area.height - g.height));
  return g;
}

void WindowStateStore::load() {
  auto text = read_file_if_present(file_, SETTINGS_FILE_LIMIT);
  // Only an absent file leaves unreadable_ false; a read error sets it.
  if (!text || !*text) {
    unreadable_ = !text;
    return;
  }
  // Without exceptions, bad JSON parses to a discarded value, which is no object. An empty file
  // lands here too and is marked unreadable.
  const json j = json::parse(**text, nullptr, false);
  if (!j.is_object()) {
    unreadable_ = true;
    return;
  }
  for (const auto& [label, s] : j.items()) {
    if (!s.is_object()) continue;
    WindowGeometry g;
    g.x = int_member(s, "x", 0);
    g.y = int_member(s, "y", 0);
    // A missing size stays 0, which restore_state treats as no stored size.
    g.width = int_member(s, "width", 0);
    g.height = int_member(s, "height", 0);
    g.maximized = bool_member(s, "maximized", false);
    g.visible = bool_member(s, "visible", true);
    g.decorated = bool_member(s, "decorated", true);
    g.fullscreen = bool_member(s, "fullscreen", false);
    states_[label] = g;
  }
}

Result<void> WindowStateStore::restore_state(Window& window, unsigned flags) {
  if (denied(window.label())) return ok();
  WindowGeometry g;
  {
    // The lock is held only while copying the entry, not across the window calls.
    std::lock_guard lock(mu_);
    auto it = states_.find(window.label());
    if (it == states_.end()) return ok();
    g = it->second;
  }
  flags &= config_.flags;
  if (g.width <= 0 || g.height <= 0) flags &= ~static_cast<unsigned>(STATE_SIZE);
  constexpr unsigned placement = STATE_SIZE | STATE_POSITION;
  if (flags & placement) {
    // A stored size larger than every monitor would have the web view paint gigabytes.
    const auto now = window.geometry();
    // When only one of size and position is restored, the other comes from the window as it is
    // now, so the fit works on the real box.
    if (!(flags & STATE_SIZE) && now) g.width = now->width, g.height = now->height;
    if (!(flags & STATE_POSITION) && now) g.x = now->x, g.y = now->y;
    const auto area = window.work_area_at(g.x, g.y);
    // Without a current geometry or a work area, size and position are both dropped and only the
    // remaining flags are applied.
    if (area && now) g = fit_to_work_area(g, *area);
    else flags &= ~placement;
  }
  return window.apply_geometry(g, flags);
}

Result<void> WindowStateStore::record(Window& window) {
  if (denied(window.label())) return ok();
  auto g = window.geometry();
  // A failed geometry read is returned and leaves the stored entry as it was.
  if (!g) return err(g.error());
  std::lock_guard lock(mu_);
  states_[window.label()] = *g;
  return ok();
}

Result<void> WindowStateStore::save() const {
  json j = json::object();
  {
    // The JSON is built from a snapshot under the lock; the file is written after the lock is
    // released.
    std::lock_guard lock(mu_);
    for (const auto& [label, g] : states_)
      j[label] = {{"x", g.x},
                  {"y", g.y},
                  {"width", g.width},
                  {"height", g.height},
                  {"maximized", g.maximized},
                  {"visible", g.visible},
                  {"decorated", g.decorated},
                  {"fullscreen", g.fullscreen}};
  }
  std::error_code ec;
  // A failure here is ignored; replace_file reports it.
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (unreadable_) {
    // If setting the old file aside fails, nothing is written and the flag stays, so a later save
    // tries again. Once it is kept, later saves replace the file directly.
    if (auto kept = keep_unreadable(file_); !kept) return kept;
    unreadable_ = false;
  }
  return replace_file(file_, j.dump());
}

}  // namespace kivo::platform
