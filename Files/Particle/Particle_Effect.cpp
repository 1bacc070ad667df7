/*
 * Turns a ready-made effect (kind, size, colour, position) into particles in one of two systems,
 * one at depth 100000 and one at -100000. Effect_Create makes sure the systems and particle types
 * exist, reduces size to 0, 1 or 2, and lets a helper set up the type again before emitting,
 * because the time factor may have changed since the last call. That factor scales per-step speeds
 * and growth down and lifetimes up, so effects look alike at higher frame rates. Effect_Clear and
 * the system getters work only on systems still known to be the effects' own.
 */
#include "Files/Particle/Particle_Effect.h"

#include <cmath>

#include "Files/Base/Common.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Global.h"

namespace {
int32_t g_below = -1, g_above = -1;
// Which making of a system each is: a game's own system may take the index
// of one the game destroyed, and is never used or cleared as an effect's.
uint64_t g_belowMade = 0, g_aboveMade = 0;
// The entries of g_types hold meaningful indices only while this is true.
bool g_typesMade = false;
int32_t g_types[EFFECT_TYPE_COUNT];

// First slot of each kind in g_types. Explosion takes two slots per size, an outer and a centre
// type; the kinds from ring to cloud reserve three, one per size; rain and snow have one each. A
// medium cloud is slot 31.
enum : int32_t {
  kExplosion = 0, kRing = 6, kEllipse = 9, kFirework = 12, kSmoke = 15, kSmokeUp = 18, kStar = 21, kSpark = 24,
  kFlare = 27, kCloud = 30, kRain = 33, kSnow = 34
};

float Rand() { return float(Random_Real(1)); }
// Scales a lifetime in steps by the time factor, rounding halves up: 15 steps at f = 0.5 become
// 30, and 25 at f = 0.75 become 33. f must not be 0; Effect_TimeFactor gives a value above 0 and
// at most 1.
int32_t R(float v, float f) { return Particle_Trunc(std::floor(v / f + 0.5f)); }

void AnyOrientation(int32_t t) { ParticleType_Orientation(t, 0, 360, 0, 0, false); }
void AnyDirection(int32_t t) { ParticleType_Direction(t, 0, 360, 0, 0); }

float RoomWidth() { return Run_CurrentRoom ? float(Run_CurrentRoom->width) : 0.0f; }
float RoomHeight() { return Run_CurrentRoom ? float(Run_CurrentRoom->height) : 0.0f; }

void Explosion(int32_t sys, int32_t s, float x, float y, uint32_t colour, float f) {
  static const float kSize[3] = {0.1f, 0.3f, 0.4f}, kGrow[3] = {0.05f, 0.1f, 0.2f}, kSpeed[3] = {2, 4, 7};
  static const float kSlow[3] = {-0.1f, -0.18f, -0.2f}, kCentreGrow[3] = {0.1f, 0.2f, 0.4f};
  static const int32_t kLife[3][2] = {{10, 15}, {12, 17}, {15, 20}}, kCentreLife[3] = {15, 17, 20};
  // Size 2 uses slots 4 and 5: t for the burst that flies outwards, c for the cloud in the centre,
  // which is given no speed here.
  int32_t t = g_types[kExplosion + s * 2], c = g_types[kExplosion + s * 2 + 1];
  ParticleType_Shape(t, 10);
  ParticleType_Size(t, kSize[s], kSize[s], kGrow[s] * f, 0);
  AnyOrientation(t);
  AnyDirection(t);
  ParticleType_Speed(t, kSpeed[s] * f, kSpeed[s] * f, kSlow[s] * f, 0);
  ParticleType_Alpha2(t, 0.6f, 0);
  ParticleType_Life(t, R(float(kLife[s][0]), f), R(float(kLife[s][1]), f));
  ParticleType_Shape(c, 10);
  ParticleType_Size(c, kSize[s], kSize[s], kCentreGrow[s] * f, 0);
  AnyOrientation(c);
  ParticleType_Alpha2(c, 0.8f, 0);
  ParticleType_Life(c, R(float(kCentreLife[s]), f), R(float(kCentreLife[s]), f));
  ParticleSystem_ParticlesCreateColour(sys, x, y, t, colour, 20);
  // The centre is a single particle in colour 0, whatever colour the caller asked for.
  ParticleSystem_ParticlesCreateColour(sys, x, y, c, 0, 1);
}

// The particle starts at size 0 and is all growth. Growth is multiplied by f and life divided by
// it, so the final size holds: a small ring gains 0.15 over 10 steps, or 0.075 over 20 at f = 0.5,
// reaching 1.5 both times.
void Ring(int32_t t, int32_t s, float f, bool ellipse) {
  static const float kRing[3] = {0.15f, 0.25f, 0.4f}, kEllipseGrow[3] = {0.2f, 0.35f, 0.6f};
  static const int32_t kLife[3][2] = {{10, 12}, {13, 15}, {18, 20}};
  ParticleType_Shape(t, 6);
  ParticleType_Alpha2(t, 1, 0);
  ParticleType_Size(t, 0, 0, (ellipse ? kEllipseGrow[s] : kRing[s]) * f, 0);
  // Nothing resets the scale for a plain ring, so rings and ellipses need separate type slots.
  if (ellipse) ParticleType_Scale(t, 1, 0.5f);
  ParticleType_Life(t, R(float(kLife[s][0]), f), R(float(kLife[s][1]), f));
}

void Firework(int32_t t, int32_t s, float f) {
  static const float kSpeed[3] = {3, 6, 8}, kGravity[3] = {0.1f, 0.15f, 0.17f};
  static const int32_t kLife[3][2] = {{15, 25}, {20, 30}, {30, 40}};
  ParticleType_Shape(t, 8);
  ParticleType_Size(t, 0.1f, 0.2f, 0, 0);
  // The wide range from 0.5 up to the size's top speed fills the burst instead of leaving a hollow
  // ring.
  ParticleType_Speed(t, 0.5f * f, kSpeed[s] * f, 0, 0);
  AnyDirection(t);
  ParticleType_Alpha2(t, 1, 0.4f);
  ParticleType_Life(t, R(float(kLife[s][0]), f), R(float(kLife[s][1]), f));
  ParticleType_Gravity(t, kGravity[s] * f, 270);
}

void Smoke(int32_t sys, int32_t t, int32_t s, float x, float y, uint32_t colour, float f, bool up) {
  static const float kMin[3] = {0.2f, 0.4f, 0.4f}, kMax[3] = {0.4f, 0.7f, 1};
  static const float kUpMin[3] = {3, 5, 6}, kUpMax[3] = {4, 6, 7};
  static const int32_t kLife[3] = {25, 30, 50}, kCount[3] = {6, 11, 16}, kHalf[3] = {5, 15, 30};
  ParticleType_Shape(t, 10);
  ParticleType_Size(t, kMin[s], kMax[s], -0.01f * f, 0);
  ParticleType_Alpha2(t, 0.4f, 0);
  ParticleType_Life(t, R(float(kLife[s]), f), R(float(kLife[s]), f));
  // Speed and direction are set for rising smoke only, which therefore has its own type slots;
  // sharing them would make plain smoke rise too.
  if (up) {
    ParticleType_Speed(t, kUpMin[s] * f, kUpMax[s] * f, 0, 0);
    ParticleType_Direction(t, 90, 90, 0, 0);
  }
  int32_t h = kHalf[s];
  // Particles are created one at a time so that each gets its own place in a square of side 2 * h
  // around (x, y). Drawing y before x fixes which positions a given random sequence produces.
  for (int32_t i = 0; i < kCount[s]; ++i) {
    float py = y - float(h) + float(Random_Int(2 * h));
    float px = x - float(h) + float(Random_Int(2 * h));
    ParticleSystem_ParticlesCreateColour(sys, px, py, t, colour, 1);
  }
}

void Star(int32_t t, int32_t s, int32_t shape, float f) {
  // Shrink times life equals the starting size, so the particle dwindles to nothing just as it
  // dies: 0.4 - 20 * 0.02, 0.75 - 25 * 0.03 and 1.2 - 30 * 0.04 are all 0. Change kSize, kShrink
  // and kLife together.
  static const float kSize[3] = {0.4f, 0.75f, 1.2f}, kShrink[3] = {-0.02f, -0.03f, -0.04f};
  static const int32_t kLife[3] = {20, 25, 30};
  ParticleType_Shape(t, shape);
  ParticleType_Size(t, kSize[s], kSize[s], kShrink[s] * f, 0);
  AnyOrientation(t);
  ParticleType_Life(t, R(float(kLife[s]), f), R(float(kLife[s]), f));
}

void Cloud(int32_t t, int32_t s, float f) {
  static const float kSize[3] = {2, 4, 8};
  ParticleType_Shape(t, 11);
  ParticleType_Size(t, kSize[s], kSize[s], 0, 0);
  ParticleType_Scale(t, 1, 0.5f);
  // Fades in from nothing to 0.3 and out again, so the cloud neither pops up nor vanishes
  // abruptly.
  ParticleType_Alpha3(t, 0, 0.3f, 0);
  ParticleType_Life(t, R(100, f), R(100, f));
}

void Weather(int32_t sys, int32_t s, uint32_t colour, float f, bool snow) {
  int32_t t = g_types[snow ? kSnow : kRain];
  if (snow) {
    ParticleType_Shape(t, 13);
    ParticleType_Size(t, 0.1f, 0.25f, 0, 0);
    ParticleType_Alpha1(t, 0.6f);
    AnyOrientation(t);
    ParticleType_Speed(t, 2.5f * f, 3 * f, 0, 0);
    ParticleType_Direction(t, 240, 300, 0, 20);
  } else {
    ParticleType_Shape(t, 3);
    ParticleType_Size(t, 0.2f, 0.3f, 0, 0);
    ParticleType_Orientation(t, 0, 0, 0, 0, true);
    ParticleType_Speed(t, 7 * f, 7 * f, 0, 0);
    ParticleType_Direction(t, 260, 260, 0, 0);
    ParticleType_Alpha1(t, 0.4f);
  }
  // Long enough to fall through the whole room, as f cancels between speed and life. In a room 480
  // high at f = 1, rain lives 96 steps at speed 7 and travels 672; snow lives 240 steps and
  // travels at least 600.
  int32_t life = R(RoomHeight() * (snow ? 0.5f : 0.2f), f);
  ParticleType_Life(t, life, life);
  static const int32_t kRainCount[3] = {2, 5, 9}, kSnowCount[3] = {1, 3, 7};
  // Size changes only how many particles one call adds, so rain and snow can do with one type
  // each.
  int32_t n = snow ? kSnowCount[s] : kRainCount[s];
  for (int32_t i = 0; i < n; ++i) {
    // Starts above the top edge, out of sight. The strip is 1.2 room widths: rain slants left, so
    // the excess lies on the right, while snow drifts both ways and is shifted 60 to the left.
    float py = float(Random_Real(20)) - 30;
    float px = Rand() * 1.2f * RoomWidth() - (snow ? 60.0f : 0.0f);
    ParticleSystem_ParticlesCreateColour(sys, px, py, t, colour, 1);
  }
}
}  // namespace

// Stays 1 unless both room speed and measured fps exceed 30. The room speed is used while fps
// nearly keeps up, otherwise the fps: speed 60 at 58 fps gives 30 / 60 = 0.5, at 40 fps it gives
// 30 / 40 = 0.75.
float Effect_TimeFactor() {
  float speed = Run_CurrentRoom ? float(Run_CurrentRoom->speed) : 0.0f;
  float fps = float(Run_Fps);
  if (speed > 30 && fps > 30) return 30.0f / (speed / fps < 1.2f ? speed : fps);
  return 1;
}

namespace {
bool Ours(int32_t index, uint64_t made) {
  const SParticleSystem* s = ParticleSystem_Get(index);
  return s && s->made == made;
}

// Leaves a live system alone; otherwise stores the new index together with its making number,
// since Ours needs both to match.
void MakeIfGone(int32_t* index, uint64_t* made, float depth) {
  if (Ours(*index, *made)) return;
  *index = ParticleSystem_Create();
  ParticleSystem_Depth(*index, depth);
  const SParticleSystem* s = ParticleSystem_Get(*index);
  *made = s ? s->made : 0;
}
}  // namespace

void Effect_Init() {
  MakeIfGone(&g_below, &g_belowMade, 100000);
  MakeIfGone(&g_above, &g_aboveMade, -100000);
  if (!g_typesMade) {
    for (int32_t& t : g_types) t = ParticleType_Create();
    g_typesMade = true;
  }
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour) {
  Effect_Init();
  int32_t sys = below ? g_below : g_above;
  // Any size other than 0 or 2 counts as medium, which also keeps s a valid index into the
  // three-entry tables.
  int32_t s = size == 0 ? 0 : size == 2 ? 2 : 1;
  float f = Effect_TimeFactor();
  switch (kind) {
    case 0: Explosion(sys, s, x, y, colour, f); break;
    case 1:
    case 2: {
      int32_t t = g_types[(kind == 1 ? kRing : kEllipse) + s];
      Ring(t, s, f, kind == 2);
      ParticleSystem_ParticlesCreateColour(sys, x, y, t, colour, 1);
      break;
    }
    case 3: {
      static const int32_t kCount[3] = {75, 150, 250};
      int32_t t = g_types[kFirework + 1];
      Firework(t, s, f);
      ParticleSystem_ParticlesCreateColour(sys, x, y, t, colour, kCount[s]);
      break;
    }
    case 4:
    case 5: Smoke(sys, g_types[(kind == 4 ? kSmoke : kSmokeUp) + s], s, x, y, colour, f, kind == 5); break;
    case 6:
    case 7:
    case 8: {
      static const int32_t kBase[3] = {kStar, kSpark, kFlare}, kShape[3] = {4, 9, 8};
      int32_t t = g_types[kBase[kind - 6] + s];
      Star(t, s, kShape[kind - 6], f);
      ParticleSystem_ParticlesCreateColour(sys, x, y, t, colour, 1);
      break;
    }
    case 9: {
      int32_t t = g_types[kCloud + s];
      Cloud(t, s, f);
      ParticleSystem_ParticlesCreateColour(sys, x, y, t, colour, 1);
      break;
    }
    // Rain and snow ignore x and y and spread over the room's width.
    case 10: Weather(sys, s, colour, f, false); break;
    case 11: Weather(sys, s, colour, f, true); break;
    default: break;
  }
}

void Effect_Clear() {
  if (Ours(g_below, g_belowMade)) ParticleSystem_ClearParticles(g_below);
  if (Ours(g_above, g_aboveMade)) ParticleSystem_ClearParticles(g_above);
}

// Gives -1 rather than making a system, so asking has no side effect.
int32_t Effect_SystemBelow() { return Ours(g_below, g_belowMade) ? g_below : -1; }
int32_t Effect_SystemAbove() { return Ours(g_above, g_aboveMade) ? g_above : -1; }
int32_t Effect_Type(int32_t n) { return g_typesMade && n >= 0 && n < EFFECT_TYPE_COUNT ? g_types[n] : -1; }

// Only forgets the indices and destroys nothing; the next Effect_Init makes new systems and types.
void Effect_Reset() {
  g_below = g_above = -1;
  g_belowMade = g_aboveMade = 0;
  g_typesMade = false;
}
