// One step of the particle systems (age, emit, move, deflect, change,
// destroy, appearance, streams) and their drawing, on their own or merged
// with instances and tiles by depth.
#pragma once
#include <cstdint>

void ParticleSystem_UpdateAll();
void ParticleSystem_Update(int32_t system);
void ParticleSystem_Draw(int32_t system);
// The depth of the deepest automatically drawn system, -1e9 when there is none
// (a system of NaN depth is not drawn by the room: no depth places it).
float ParticleSystem_GetMaxDepth();

// The automatically drawn systems in the order one draw walk meets them,
// deepest first (by index within a depth), taken when the walk begins: a
// Draw event that moves, makes or destroys a system changes the next walk,
// so none is drawn twice or skipped in this one.
class CParticleLayers {
 public:
  CParticleLayers();
  ~CParticleLayers();
  CParticleLayers(const CParticleLayers&) = delete;
  CParticleLayers& operator=(const CParticleLayers&) = delete;
  bool Done() const { return m_at >= m_count; }
  // The next system's depth as the walk began.
  float Depth() const { return m_entries[m_at].depth; }
  // Draws the next system, unless a Draw event has destroyed it (a system made
  // in its index since is not it) or stopped its automatic drawing.
  void DrawNext();

 private:
  struct SEntry {
    float depth;
    int32_t system;
    uint64_t made;  // the system's `made` as the walk began
  };
  static constexpr int32_t kInline = 8;
  SEntry m_inline[kInline];
  SEntry* m_entries;
  int32_t m_count = 0, m_at = 0;
};

// How a particle of a sprite type is drawn: frame, position, scales, angle in
// degrees, colour 0x00BBGGRR and alpha. The sprite drawing installs it; until
// then sprite particles are skipped (shape particles still draw).
typedef void (*ParticleSpriteDrawFn)(int32_t sprite, int32_t frame, float x, float y, float xScale, float yScale,
                                     float angle, uint32_t colour, float alpha);
void ParticleSystem_SetSpriteDrawer(ParticleSpriteDrawFn draw);
