// Finding particles near each other: the particles are sorted into square
// cells as wide as the reach, so each one only looks at its own cell and the
// eight around it.
#pragma once
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

struct SParticleCell {
  uint64_t key;
  int32_t index;
};

namespace particle_grid {
constexpr double kCellClamp = 1e9;

inline int64_t CellCoord(float v, float size) {
  double c = std::floor(double(v) / double(size));
  if (!(c > -kCellClamp)) c = -kCellClamp;  // NaN lands here too
  if (c > kCellClamp) c = kCellClamp;
  return int64_t(c);
}

inline uint64_t CellKey(int64_t cx, int64_t cy) {
  return (uint64_t(cy + 0x80000000LL) << 32) | uint64_t(uint32_t(cx + 0x80000000LL));
}

inline bool CellLess(const SParticleCell& a, const SParticleCell& b) {
  return a.key != b.key ? a.key < b.key : a.index < b.index;
}
}  // namespace particle_grid

// Calls fn(i, j, distance) once for every two particles of [first, end)
// closer than reach, with i < j. cells needs room for end - first entries.
template <typename F>
void ParticleGrid_ForEachPair(const b2Vec2* positions, int32_t first, int32_t end, float reach,
                              SParticleCell* cells, F fn) {
  using namespace particle_grid;
  int32_t n = end - first;
  if (n <= 1 || !(reach > 0.0f)) return;
  for (int32_t k = 0; k < n; ++k) {
    int32_t i = first + k;
    cells[k].key = CellKey(CellCoord(positions[i].x, reach), CellCoord(positions[i].y, reach));
    cells[k].index = i;
  }
  std::sort(cells, cells + n, CellLess);
  const float reach2 = reach * reach;
  for (int32_t k = 0; k < n; ++k) {
    int32_t i = first + k;
    int64_t cx = CellCoord(positions[i].x, reach), cy = CellCoord(positions[i].y, reach);
    for (int64_t dy = -1; dy <= 1; ++dy) {
      for (int64_t dx = -1; dx <= 1; ++dx) {
        uint64_t key = CellKey(cx + dx, cy + dy);
        // Only higher indices: each pair once.
        SParticleCell probe{key, i + 1};
        for (SParticleCell* c = std::lower_bound(cells, cells + n, probe, CellLess); c != cells + n && c->key == key;
             ++c) {
          int32_t j = c->index;
          float d2 = b2DistanceSquared(positions[i], positions[j]);
          if (d2 < reach2) fn(i, j, std::sqrt(d2));
        }
      }
    }
  }
}
