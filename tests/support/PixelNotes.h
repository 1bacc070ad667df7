// Pixels of the presented frame noted by the game's process for the test:
// "rrggbb rrggbb ..." in the order of the points.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/EndToEnd.h"

namespace EndToEnd {

inline std::string PixelsAt(CFrame& f, const std::vector<std::pair<int32_t, int32_t>>& points) {
  std::string out;
  for (auto& p : points) {
    char text[16];
    snprintf(text, sizeof text, "%s%06x", out.empty() ? "" : " ", f.Pixel(p.first, p.second) & 0xFFFFFFu);
    out += text;
  }
  return out;
}

// Runs the game six frames and notes the points at the fourth.
inline SRunResult RunAndNote(const SGame& g, std::vector<std::pair<int32_t, int32_t>> points) {
  SRunOptions o;
  o.maxFrames = 6;
  o.onFrame = [points](CFrame& f) {
    if (f.number == 4) f.Note(PixelsAt(f, points));
    return true;
  };
  return RunGame(g, o);
}

}  // namespace EndToEnd
