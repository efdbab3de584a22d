// The default window icon, drawn from the logo (webui/public/favicon.svg): a rounded square in
// #4c8dff with the sailboat stroked in #0d1117 on a 32-unit view box, anti-aliased by 4 x 4 samples.
#include <algorithm>
#include <cmath>
#include <vector>

#include "manifest/app_manifest.h"

namespace kivo::manifest {
namespace {

struct Pt {
  double x, y;
};

constexpr double RADIUS = 8.5;
// The stroke is 2.1 units wide, so a sample within 1.05 of any segment counts as ink.
constexpr double HALF_STROKE = 2.1 / 2;

// Clamps the point into the inner square [8.5, 23.5] and compares its distance from that clamp
// with the radius; e.g. (1, 1) lies 7.5 off on both axes, 112.5 > 72.25, so the corner is cut
// away.
bool in_rounded_square(double x, double y) {
  const double cx = std::clamp(x, RADIUS, 32 - RADIUS);
  const double cy = std::clamp(y, RADIUS, 32 - RADIUS);
  const double dx = x - cx, dy = y - cy;
  return x >= 0 && x <= 32 && y >= 0 && y <= 32 && dx * dx + dy * dy <= RADIUS * RADIUS;
}

double segment_distance(Pt p, Pt a, Pt b) {
  const double vx = b.x - a.x, vy = b.y - a.y;
  const double len2 = vx * vx + vy * vy;
  // Projects p onto the segment; clamping t to [0, 1] picks the nearest point, and a zero-length
  // segment falls back to a.
  double t = len2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double dx = p.x - (a.x + t * vx), dy = p.y - (a.y + t * vy);
  return std::sqrt(dx * dx + dy * dy);
}

void cubic(std::vector<Pt>& out, Pt p0, Pt p1, Pt p2, Pt p3) {
  // Adds 16 points at t = 1/16 … 1 but not p0, which the caller already holds as the end of the
  // previous piece.
  for (int i = 1; i <= 16; ++i) {
    const double t = i / 16.0, u = 1 - t;
    out.push_back({u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                   u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
  }
}

// The three stroked paths as polylines.
std::vector<std::vector<Pt>> strokes() {
  std::vector<Pt> wave{{6.5, 23.5}};
  cubic(wave, {6.5, 23.5}, {8.1, 24.8}, {9.6, 24.8}, {11.2, 23.5});
  cubic(wave, {11.2, 23.5}, {12.8, 22.2}, {14.3, 22.2}, {15.9, 23.5});
  cubic(wave, {15.9, 23.5}, {17.5, 24.8}, {19.0, 24.8}, {20.6, 23.5});
  cubic(wave, {20.6, 23.5}, {22.2, 22.2}, {23.7, 22.2}, {25.3, 23.5});
  // The sail's last point repeats its first, closing the triangle.
  return {
      {{14, 6.5}, {14, 20.5}},                                 // mast
      {{16.5, 8.5}, {22.5, 18.5}, {16.5, 18.5}, {16.5, 8.5}},  // sail
      wave,
  };
}

bool on_stroke(const std::vector<std::vector<Pt>>& paths, Pt p) {
  for (const auto& path : paths)
    for (size_t i = 1; i < path.size(); ++i)
      if (segment_distance(p, path[i - 1], path[i]) <= HALF_STROKE) return true;
  return false;
}

platform::Icon render() {
  const auto paths = strokes();
  platform::Icon icon{ICON_SIZE, ICON_SIZE, std::vector<std::uint8_t>(ICON_SIZE * ICON_SIZE * 4)};
  constexpr int S = 4;
  for (int y = 0; y < ICON_SIZE; ++y) {
    for (int x = 0; x < ICON_SIZE; ++x) {
      int fill = 0, ink = 0;
      for (int sy = 0; sy < S; ++sy)
        for (int sx = 0; sx < S; ++sx) {
          // Samples sit at sub-cell centres: pixel column 3 samples x = 3.125, 3.375, 3.625 and
          // 3.875.
          const Pt p{x + (sx + 0.5) / S, y + (sy + 0.5) / S};
          if (!in_rounded_square(p.x, p.y)) continue;
          ++fill;
          if (on_stroke(paths, p)) ++ink;
        }
      auto* px = &icon.rgba[(y * ICON_SIZE + x) * 4];
      // The buffer starts zeroed, so skipping leaves the pixel fully transparent.
      if (fill == 0) continue;                           // transparent black
      const double k = static_cast<double>(ink) / fill;  // share of stroke inside the square
      px[0] = static_cast<std::uint8_t>(std::lround(0x4c * (1 - k) + 0x0d * k));
      px[1] = static_cast<std::uint8_t>(std::lround(0x8d * (1 - k) + 0x11 * k));
      px[2] = static_cast<std::uint8_t>(std::lround(0xff * (1 - k) + 0x17 * k));
      // Alpha is the covered share of the 16 samples: 8 covered gives 127.5, rounded to 128;
      // colour is blended by ink share and not premultiplied.
      px[3] = static_cast<std::uint8_t>(std::lround(255.0 * fill / (S * S)));
    }
  }
  return icon;
}

}  // namespace

const platform::Icon& default_window_icon() {
  // Rendered once on first call; later calls return the same pixels.
  static const platform::Icon icon = render();
  return icon;
}

}  // namespace kivo::manifest
