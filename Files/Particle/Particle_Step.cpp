/*
 * Advances particle systems by one step and draws them. An update ages particles and emits from
 * them, moves them, applies deflectors, changers and destroyers, refreshes size, colour and alpha,
 * and lastly runs the emitters. The stages share the system's particle array: death is a cleared
 * alive flag, followed by a compaction once the loop has ended. Drawing walks that same array and
 * sends sprite particles to an installed callback and shape particles to textured quads. For
 * drawing by depth, CParticleLayers takes a sorted snapshot of the systems, which its caller then
 * steps through.
 */
#include "Files/Particle/Particle_Step.h"

#include <algorithm>
#include <cmath>

#include "Files/Base/Common.h"
#include "Files/Base/ProfileScope.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics_API/Graphics_Batch.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kNoDepth = -1e9f;
ParticleSpriteDrawFn g_spriteDraw = nullptr;

// Emission of n particles (n < 0: one, with chance 1 in -n) at a position.
void Emit(int32_t system, float x, float y, int32_t type, int32_t n) {
  if (n == 0) return;
  if (n < 0) {
    // Widened before negating, since the lowest int32_t has no positive counterpart. With n = -4,
    // a draw below 0.25 times 4 truncates to 0 and one particle is made; a larger draw returns
    // without making one.
    int64_t chance = -int64_t(n);
    if (int64_t(float(Random_Real(1)) * float(chance)) != 0) return;
    n = 1;
  }
  ParticleSystem_ParticlesCreate(system, x, y, type, n);
}

void AgeParticles(int32_t system, SParticleSystem* s) {
  // The count is read at every index: particles made here age in this pass too.
  for (int32_t i = 0; i < s->count; ++i) {
    SParticle* p = s->particles[i];
    // A particle whose type has no record still ages and dies here, but emits nothing.
    const SParticleType* t = ParticleType_Record(p->type);
    if (p->age < INT32_MAX) p->age += 1;
    // Death takes the place of the step emission: with life 3, a particle starting at age 0 emits
    // its step type at ages 1 and 2 and its death type at 3.
    if (p->age >= p->life) {
      p->alive = 0;
      if (t) Emit(system, p->x, p->y, t->deathType, t->deathNumber);
    } else if (t) {
      Emit(system, p->x, p->y, t->stepType, t->stepNumber);
    }
  }
  // Left until the loop is over, so that indexes hold steady while particles are being marked and
  // added.
  ParticleSystem_Compact(s);
}

// Turns a velocity back into speed and direction. Screen y grows downwards while directions run
// counterclockwise, so the angle is negated: (1, 1) gives 45 from atan2 and is stored as 315. A
// zero vector keeps the old direction.
void SetMotionFromVector(SParticle* p, float vx, float vy) {
  p->speed = std::sqrt(vx * vx + vy * vy);
  if (vx != 0) {
    float c = std::atan2(vy, vx) * 180.0f / kPi;
    p->direction = c <= 0 ? -c : 360.0f - c;
  } else if (vy > 0) {
    p->direction = 270;
  } else if (vy < 0) {
    p->direction = 90;
  }
  // Wraps into one turn; a direction kept from before may lie outside it, so 370 becomes 10 and
  // -10 becomes 350.
  p->direction -= std::floor(p->direction / 360.0f) * 360.0f;
}

// Triangle wave in -1..1 over `period` steps, phase from age and seed.
float Wave(int32_t age, int32_t seed, int32_t seedFactor, int32_t period) {
  // For a non-negative age and seed the phase runs from 0 to period - 1. With period 24 and seed
  // 0, age 0 gives -1, age 6 gives 0, age 12 gives 1 and age 18 is back at 0.
  int64_t phase = (int64_t(age) + int64_t(seedFactor) * seed) % period;
  float v = float(phase) / (float(period) / 4.0f);
  if (v > 2) v = 4 - v;
  return v - 1;
}

// Gravity and additive attractors are folded into the stored speed and direction, so their pull
// builds up over the steps. Other attractors go into ox and oy, which shift the position for this
// step alone.
void Move(SParticleSystem* s) {
  for (int32_t i = 0; i < s->count; ++i) {
    SParticle* p = s->particles[i];
    const SParticleType* t = ParticleType_Record(p->type);
    if (!t) continue;
    // ApplyDeflectors mirrors about this position, so it must be saved before x and y change.
    p->previousX = p->x;
    p->previousY = p->y;
    p->speed += t->speedIncrement;
    if (p->speed < 0) p->speed = 0;
    p->direction += t->directionIncrement;
    p->orientation += t->orientationIncrement;
    float ox = 0, oy = 0;
    if (t->gravityAmount != 0 || s->attractors.count > 0) {
      float d = p->direction * kPi / 180.0f;
      float vx = p->speed * std::cos(d), vy = -p->speed * std::sin(d);
      if (t->gravityAmount != 0) {
        float g = t->gravityDirection * kPi / 180.0f;
        vx += t->gravityAmount * std::cos(g);
        vy += -t->gravityAmount * std::sin(g);
      }
      for (int32_t k = 0; k < s->attractors.count; ++k) {
        const SParticleAttractor* a = s->attractors.items[k];
        // A zero distance is skipped here because the falloff below divides by it.
        if (a->used != 1 || a->force == 0 || a->distance == 0) continue;
        float dx = a->x - p->x, dy = a->y - p->y;
        float dist = std::sqrt(dx * dx + dy * dy);
        // A particle exactly on the attractor has no direction to be pulled in, and the next line
        // would divide by zero.
        if (dist > a->distance || dist == 0) continue;
        // The force is split along the unit vector towards the attractor. With force 2 and offset
        // (30, 40), dist is 50 and the pull is (1.2, 1.6); for a reach of 100, f is 0.5, so linear
        // halves it and quadratic quarters it.
        float px = a->force * dx / dist, py = a->force * dy / dist;
        float f = (a->distance - dist) / a->distance;
        if (a->kind == PS_FORCE_LINEAR) {
          px *= f, py *= f;
        } else if (a->kind == PS_FORCE_QUADRATIC) {
          px *= f * f, py *= f * f;
        }
        if (a->additive)
          vx += px, vy += py;
        else
          ox += px, oy += py;
      }
      SetMotionFromVector(p, vx, vy);
    }
    // The differing seed factors and periods keep the direction and speed wiggles out of step.
    // Both go into locals, so the stored motion doesn't drift.
    float w1 = Wave(p->age, p->seed, 3, 24), w2 = Wave(p->age, p->seed, 4, 20);
    float angle = (p->direction + t->directionWiggle * w1) * kPi / 180.0f;
    float speed = p->speed + t->speedWiggle * w2;
    p->x += std::cos(angle) * speed + ox;
    p->y += -std::sin(angle) * speed + oy;
  }
}

bool InBox(const SParticle* p, float xMin, float xMax, float yMin, float yMax) {
  return p->x >= xMin && p->x <= xMax && p->y >= yMin && p->y <= yMax;
}
bool NonEmpty(float xMin, float xMax, float yMin, float yMax) { return xMin < xMax && yMin < yMax; }

// Inside the box and its shape; `other` answers for shapes without a test.
bool InShape(const SParticle* p, float xMin, float xMax, float yMin, float yMax, int32_t shape, bool other) {
  if (!InBox(p, xMin, xMax, yMin, yMax)) return false;
  // Maps the box to -1..1 on both axes: x = 75 in a box from 0 to 100 gives 0.5. The divisions
  // need a box of non-zero size, which callers ensure with NonEmpty.
  float nx = (p->x - (xMin + xMax) / 2) * 2 / (xMax - xMin);
  float ny = (p->y - (yMin + yMax) / 2) * 2 / (yMax - yMin);
  switch (shape) {
    case PS_SHAPE_ELLIPSE: return nx * nx + ny * ny <= 1;
    case PS_SHAPE_DIAMOND: return std::fabs(nx) + std::fabs(ny) <= 1;
    case PS_SHAPE_RECTANGLE: return true;
    default: return other;
  }
}

void ApplyDeflectors(SParticleSystem* s) {
  for (int32_t k = 0; k < s->deflectors.count; ++k) {
    const SParticleDeflector* d = s->deflectors.items[k];
    if (d->used != 1 || !NonEmpty(d->xMin, d->xMax, d->yMin, d->yMax)) continue;
    for (int32_t i = 0; i < s->count; ++i) {
      SParticle* p = s->particles[i];
      if (!InBox(p, d->xMin, d->xMax, d->yMin, d->yMax)) continue;
      if (d->kind == PS_DEFLECT_HORIZONTAL) {
        // Mirrors the horizontal part: 30 becomes 150, and 200 becomes -20, then 340. The position
        // is reflected about the previous one, so a move from 10 to 14 ends at 6.
        p->direction = 180 - p->direction;
        if (p->direction < 0) p->direction += 360;
        p->x = p->previousX - (p->x - p->previousX);
      } else {
        p->direction = 360 - p->direction;
        p->y = p->previousY - (p->y - p->previousY);
      }
      p->speed -= d->friction;
      if (p->speed < 0) p->speed = 0;
    }
  }
}

// Changers run in index order and the type is replaced at once, so a later changer can match the
// new type within the same step.
void ApplyChangers(SParticleSystem* s) {
  for (int32_t k = 0; k < s->changers.count; ++k) {
    const SParticleChanger* c = s->changers.items[k];
    if (c->used != 1 || !NonEmpty(c->xMin, c->xMax, c->yMin, c->yMax)) continue;
    if (!ParticleType_Get(c->type2)) continue;
    for (int32_t i = 0; i < s->count; ++i) {
      SParticle* p = s->particles[i];
      // A shape without a test counts as the whole box here, whereas for destroyers it matches
      // nothing.
      if (p->type != c->type1 || !InShape(p, c->xMin, c->xMax, c->yMin, c->yMax, c->shape, true)) continue;
      // The new type's starting values are built aside, so that each kind can take just its share.
      // Except for PS_CHANGE_ALL, the particle keeps its age, life and position.
      SParticle fresh = {};
      Particle_Init(p->x, p->y, c->type2, &fresh);
      p->type = c->type2;
      if (c->kind == PS_CHANGE_ALL) {
        *p = fresh;
      } else if (c->kind == PS_CHANGE_SHAPE) {
        p->colour = fresh.colour, p->alpha = fresh.alpha, p->size = fresh.size;
        p->image = fresh.image, p->orientation = fresh.orientation;
      } else {
        p->speed = fresh.speed, p->direction = fresh.direction;
      }
    }
  }
}

void ApplyDestroyers(SParticleSystem* s) {
  for (int32_t k = 0; k < s->destroyers.count && s->count > 0; ++k) {
    const SParticleDestroyer* d = s->destroyers.items[k];
    if (d->used != 1 || !NonEmpty(d->xMin, d->xMax, d->yMin, d->yMax)) continue;
    for (int32_t i = 0; i < s->count; ++i) {
      SParticle* p = s->particles[i];
      // Marking leaves the array alone, so overlapping destroyers may mark the same particle twice
      // without harm.
      if (InShape(p, d->xMin, d->xMax, d->yMin, d->yMax, d->shape, false)) p->alive = 0;
    }
  }
  ParticleSystem_Compact(s);
}

void UpdateAppearance(SParticleSystem* s) {
  for (int32_t i = 0; i < s->count; ++i) {
    SParticle* p = s->particles[i];
    const SParticleType* t = ParticleType_Record(p->type);
    if (!t) continue;
    p->size += t->sizeIncrement;
    if (p->size < 0) p->size = 0;
    Particle_UpdateColour(p, t);
    if (p->life >= 1) {
      // Runs from 0 to 2 over the life, with alpha2 at the midpoint. For life 40, age 10 gives
      // 0.5, halfway from alpha1 to alpha2, and age 30 gives 1.5, halfway from alpha2 to alpha3.
      float f = float(p->age) * 2.0f / float(p->life);
      p->alpha = f < 1 ? (1 - f) * t->alpha1 + f * t->alpha2 : (2 - f) * t->alpha2 + (f - 1) * t->alpha3;
    } else {
      p->alpha = t->alpha2;
    }
  }
}

uint32_t AlphaByte(float alpha) {
  float a = alpha * 255.0f;
  // Written as a negated test so that NaN ends here too. With the upper bound below, the value is
  // in range before it is converted to an integer.
  if (!(a >= 0)) return 0;
  if (a >= 256) return 255;
  return uint32_t(a) > 255 ? 255 : uint32_t(a);
}

void DrawShape(const SParticle* p, const SParticleType* t, STexture* texture, float sx, float sy, float angle,
               float size) {
  auto* v = static_cast<SVertexTextured*>(GR_D3D_BeginPrimitive(HPT_TRIANGLELIST, texture, sizeof(SVertexTextured), 6));
  if (!v) return;
  float cx = float(Particle_Trunc(p->x + sx)), cy = float(Particle_Trunc(p->y + sy));
  // These are half extents: at scale 1 and size 1 the quad is 64 units wide and high.
  float hx = 32 * t->xScale * size, hy = 32 * t->yScale * size;
  // Two triangles sharing the diagonal from top left to bottom right; the texture coordinates
  // below follow the same corner order.
  const float ox[6] = {-hx, hx, hx, hx, -hx, -hx}, oy[6] = {-hy, -hy, hy, hy, hy, -hy};
  const float u[6] = {0, 1, 1, 1, 0, 0}, w[6] = {0, 0, 1, 1, 1, 0};
  uint32_t colour = Colour_BGRToARGB(p->colour, AlphaByte(p->alpha));
  bool turn = std::fabs(angle) >= 0.01f;
  float a = angle * 0.017453292f, ca = std::cos(a), sa = std::sin(a);
  for (int k = 0; k < 6; ++k) {
    if (turn) {
      // Positive angles turn counterclockwise on a screen whose y grows downwards: at 90 the right
      // edge moves to the top.
      v[k].x = cx + ca * ox[k] + sa * oy[k];
      v[k].y = cy - sa * ox[k] + ca * oy[k];
    } else {
      v[k].x = cx + ox[k];
      v[k].y = cy + oy[k];
    }
    v[k].z = g_GR_Depth;
    v[k].colour = colour;
    v[k].u = u[k];
    v[k].v = w[k];
  }
}

void DrawRange(const SParticleSystem* s) {
  // Tracks the blend mode so that it is switched just where neighbouring particles differ. This
  // relies on mode 0 being set on entry, and the function leaves mode 0 behind.
  bool additive = false;
  const bool oldestFirst = s->drawOrder != 0;
  for (int32_t n = 0; n < s->count; ++n) {
    const SParticle* p = s->particles[oldestFirst ? n : s->count - 1 - n];
    // Ends the walk, not just this particle's turn. It also keeps the stretched animation below
    // from dividing by a zero life.
    if (p->life <= 0) break;
    const SParticleType* t = ParticleType_Record(p->type);
    if (!t) break;
    CSprite* sprite = Sprite_Exists(t->sprite) ? Sprite_Get(t->sprite) : nullptr;
    STexture* texture = nullptr;
    if (sprite) {
      if (sprite->frameCount <= 0) break;
    } else {
      if (t->shape < 0 || t->shape >= PARTICLE_SHAPE_COUNT) break;
      texture = Particle_ShapeTexture(t->shape);
    }
    // Both wiggles affect the drawn angle and size alone; the particle is const here.
    float w3 = Wave(p->age, p->seed, 2, 16), w4 = Wave(p->age, p->seed, 1, 16);
    float angle = p->orientation + (t->orientationRelative ? p->direction : 0) + t->orientationWiggle * w3;
    float size = p->size + t->sizeWiggle * w4;
    if (t->additive && !additive) {
      GR_SetBlendMode(1);
      additive = true;
    } else if (!t->additive && additive) {
      GR_SetBlendMode(0);
      additive = false;
    }
    if (sprite) {
      int64_t image = p->image;
      if (t->animate) {
        if (t->stretch)
          image += int64_t(sprite->frameCount) * p->age / p->life;
        else
          image += p->age;
      }
      if (g_spriteDraw)
        g_spriteDraw(t->sprite, int32_t(image % INT32_MAX), p->x + s->x, p->y + s->y, t->xScale * size,
                     t->yScale * size, angle, p->colour, p->alpha);
    } else {
      DrawShape(p, t, texture, s->x, s->y, angle, size);
    }
  }
  GR_SetBlendMode(0);
}

bool AutoDrawn(const SParticleSystem* s) { return s && s->automaticDraw; }
// Drawn by the room's walk: a NaN depth has no place in its order.
bool Layered(const SParticleSystem* s) { return AutoDrawn(s) && !std::isnan(s->depth); }
}  // namespace

STARTUP_CODE void ParticleSystem_SetSpriteDrawer(ParticleSpriteDrawFn draw) { g_spriteDraw = draw; }

void ParticleSystem_UpdateAll() {
  ProfilerScope scope(PROF_ParticleSystem_UpdateAll);
  for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
    SParticleSystem* s = ParticleSystem_Get(i);
    if (s && s->automaticUpdate == 1) ParticleSystem_Update(i);
  }
}

// The order matters: the dead go before anything moves, and deflectors need the positions Move
// saved. Emitters come last, so their particles first age and move in the next update, while those
// emitted during ageing move in this one.
void ParticleSystem_Update(int32_t system) {
  SParticleSystem* s = ParticleSystem_Get(system);
  if (!s) return;
  AgeParticles(system, s);
  Move(s);
  if (s->deflectors.count > 0) ApplyDeflectors(s);
  if (s->changers.count > 0) ApplyChangers(s);
  if (s->destroyers.count > 0) ApplyDestroyers(s);
  UpdateAppearance(s);
  // A burst may not free the emitter array, but read it afresh each time all the same.
  for (int32_t k = 0; k < s->emitters.count; ++k) {
    const SParticleEmitter* e = s->emitters.items[k];
    if (e->used == 1 && e->number != 0) ParticleEmitter_Burst(system, k, e->type, e->number);
  }
}

void ParticleSystem_Draw(int32_t system) {
  const SParticleSystem* s = ParticleSystem_Get(system);
  if (!s) return;
  bool interpolation = GR_GetTextureInterpolation();
  DrawRange(s);
  GR_SetTextureInterpolation(interpolation);
}

float ParticleSystem_GetMaxDepth() {
  float best = kNoDepth;
  // Lets a system deeper in the negative range than kNoDepth, such as -2e9, still be reported.
  bool any = false;
  for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
    const SParticleSystem* s = ParticleSystem_Get(i);
    if (!Layered(s)) continue;
    if (!any || s->depth > best) best = s->depth;
    any = true;
  }
  return best;
}

// Counts first and fills second with the same test, so the entries fit the chosen storage; up to 8
// need no allocation. Leaving out NaN depths also gives the sort a consistent order.
CParticleLayers::CParticleLayers() : m_entries(m_inline) {
  int32_t n = 0;
  for (int32_t i = 0; i < ParticleSystem_Count(); ++i) n += Layered(ParticleSystem_Get(i)) ? 1 : 0;
  if (n > kInline) m_entries = static_cast<SEntry*>(MEM_ALLOC(size_t(n) * sizeof(SEntry)));
  for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
    const SParticleSystem* s = ParticleSystem_Get(i);
    if (Layered(s)) m_entries[m_count++] = SEntry{s->depth, i, s->made};
  }
  // Stable: systems of one depth keep their index order.
  std::stable_sort(m_entries, m_entries + m_count, [](const SEntry& a, const SEntry& b) { return a.depth > b.depth; });
}

CParticleLayers::~CParticleLayers() {
  // The pointer may refer to the object's own inline array, which must not be freed.
  if (m_entries != m_inline) MEM_FREE(m_entries);
}

void CParticleLayers::DrawNext() {
  // The caller must check Done() first, as the index is not bounded here. It advances even when
  // the system turns out not to be drawn, so the walk moves on.
  const SEntry& e = m_entries[m_at++];
  const SParticleSystem* s = ParticleSystem_Get(e.system);
  // One made since in a destroyed system's index waits for the next walk.
  if (AutoDrawn(s) && s->made == e.made) ParticleSystem_Draw(e.system);
}
