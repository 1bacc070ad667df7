// Particle types and particle systems: two tables addressed by small ids that
// reuse freed slots, the components of a system (emitters, attractors,
// destroyers, deflectors, changers), the making of particles with their
// random start values, emitter regions and distributions, and the 14 shape
// textures. Every operation ignores an id outside its table or an unused slot.
#pragma once
#include <cstdint>

#include "Platform/SlotTable.h"

struct STexture;

constexpr int32_t PARTICLE_SHAPE_COUNT = 14;
// Scripts choose the counts: one system never holds more particles than this.
constexpr int32_t PARTICLE_SYSTEM_LIMIT = 500000;

enum : int32_t { PS_DISTR_LINEAR = 0, PS_DISTR_GAUSSIAN = 1, PS_DISTR_INVGAUSSIAN = 2 };
enum : int32_t { PS_SHAPE_RECTANGLE = 0, PS_SHAPE_ELLIPSE = 1, PS_SHAPE_DIAMOND = 2, PS_SHAPE_LINE = 3 };
enum : int32_t { PS_FORCE_CONSTANT = 0, PS_FORCE_LINEAR = 1, PS_FORCE_QUADRATIC = 2 };
enum : int32_t { PS_DEFLECT_VERTICAL = 0, PS_DEFLECT_HORIZONTAL = 1 };
enum : int32_t { PS_CHANGE_ALL = 0, PS_CHANGE_SHAPE = 1, PS_CHANGE_MOTION = 2 };

struct SParticleType {
  uint8_t used;
  int32_t sprite;
  uint8_t animate, stretch, randomImage;
  int32_t shape;
  float sizeMin, sizeMax, sizeIncrement, sizeWiggle;
  float xScale, yScale;
  int32_t lifeMin, lifeMax;
  int32_t deathType, deathNumber;
  int32_t stepType, stepNumber;
  float speedMin, speedMax, speedIncrement, speedWiggle;
  float directionMin, directionMax, directionIncrement, directionWiggle;
  float gravityAmount, gravityDirection;
  float orientationMin, orientationMax, orientationIncrement, orientationWiggle;
  uint8_t orientationRelative;
  int32_t colourMode;  // 0 one, 1 two, 2 three colours, 3 RGB ranges, 4 HSV ranges, 5 mix
  int32_t colours[6];
  float alpha1, alpha2, alpha3;
  uint8_t additive;
};

struct SParticle {
  uint8_t alive;
  int32_t type;
  int32_t age, life;
  float x, y;
  float previousX, previousY;
  float speed, direction, orientation;
  uint32_t colour;
  float alpha;
  float size;
  int32_t image;
  int32_t seed;
};

struct SParticleEmitter {
  uint8_t used;
  int32_t number;
  float xMin, xMax, yMin, yMax;
  int32_t distribution, shape, type;
};
struct SParticleAttractor {
  uint8_t used;
  float x, y, force, distance;
  int32_t kind;
  uint8_t additive;
};
struct SParticleDestroyer {
  uint8_t used;
  float xMin, xMax, yMin, yMax;
  int32_t shape;
};
struct SParticleDeflector {
  uint8_t used;
  float xMin, xMax, yMin, yMax;
  int32_t kind;
  float friction;
};
struct SParticleChanger {
  uint8_t used;
  float xMin, xMax, yMin, yMax;
  int32_t shape, type1, type2, kind;
};

// One kind of component: an array of record pointers; `count` slots of
// `allocated`, the destroyed ones in `free`.
template <typename T>
struct SParticleSlots {
  int32_t allocated;
  T** items;
  int32_t count;
  SFreeSlots free;
};

struct SParticleSystem {
  uint8_t used;
  int32_t capacity;   // the particle array's size as the growth rules give it
  SParticle** particles;
  int32_t count;
  int32_t room;       // slots really allocated (at least capacity)
  SParticleSlots<SParticleEmitter> emitters;
  SParticleSlots<SParticleAttractor> attractors;
  SParticleSlots<SParticleDestroyer> destroyers;
  SParticleSlots<SParticleDeflector> deflectors;
  SParticleSlots<SParticleChanger> changers;
  int32_t drawOrder;  // 1 oldest first, 0 newest first
  float depth;
  float x, y;
  uint8_t automaticUpdate, automaticDraw;
  // "is full" was logged: again only after the system has drained to half the limit.
  uint8_t reportedFull;
  // Which making of the system this is: a new system can take a destroyed one's index.
  uint64_t made;
};

// --- Types
int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t index);
bool ParticleType_Exists(int32_t index);
void ParticleType_Clear(int32_t index);
void ParticleType_Shape(int32_t index, int32_t shape);
void ParticleType_Sprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_Size(int32_t index, float min, float max, float increment, float wiggle);
void ParticleType_Scale(int32_t index, float xScale, float yScale);
void ParticleType_Life(int32_t index, int32_t min, int32_t max);
void ParticleType_Step(int32_t index, int32_t number, int32_t type);
void ParticleType_Death(int32_t index, int32_t number, int32_t type);
void ParticleType_Speed(int32_t index, float min, float max, float increment, float wiggle);
void ParticleType_Direction(int32_t index, float min, float max, float increment, float wiggle);
void ParticleType_Orientation(int32_t index, float min, float max, float increment, float wiggle, bool relative);
void ParticleType_Gravity(int32_t index, float amount, float direction);
void ParticleType_Colour1(int32_t index, int32_t c1);
void ParticleType_Colour2(int32_t index, int32_t c1, int32_t c2);
void ParticleType_Colour3(int32_t index, int32_t c1, int32_t c2, int32_t c3);
void ParticleType_ColourMix(int32_t index, int32_t c1, int32_t c2);
void ParticleType_ColourRGB(int32_t index, int32_t rMin, int32_t rMax, int32_t gMin, int32_t gMax, int32_t bMin,
                            int32_t bMax);
void ParticleType_ColourHSV(int32_t index, int32_t hMin, int32_t hMax, int32_t sMin, int32_t sMax, int32_t vMin,
                            int32_t vMax);
void ParticleType_Alpha1(int32_t index, float a);
void ParticleType_Alpha2(int32_t index, float a, float b);
void ParticleType_Alpha3(int32_t index, float a, float b, float c);
void ParticleType_Blend(int32_t index, bool additive);
// The record in that slot (used or not: particles of a destroyed type go on
// with its cleared settings), or null outside the table.
SParticleType* ParticleType_Record(int32_t index);
// The record when the slot is used, else null.
SParticleType* ParticleType_Get(int32_t index);
int32_t ParticleType_Count();

// --- Systems
int32_t ParticleSystem_Create();
void ParticleSystem_Destroy(int32_t index);
bool ParticleSystem_Exists(int32_t index);
void ParticleSystem_Clear(int32_t index);
void ParticleSystem_DrawOrder(int32_t index, bool oldestFirst);
void ParticleSystem_Depth(int32_t index, float depth);
void ParticleSystem_Position(int32_t index, float x, float y);
void ParticleSystem_AutomaticUpdate(int32_t index, bool on);
void ParticleSystem_AutomaticDraw(int32_t index, bool on);
void ParticleSystem_ParticlesCreate(int32_t index, float x, float y, int32_t type, int32_t n);
void ParticleSystem_ParticlesCreateColour(int32_t index, float x, float y, int32_t type, uint32_t colour, int32_t n);
void ParticleSystem_ClearParticles(int32_t index);
int32_t ParticleSystem_ParticleCount(int32_t index);
SParticleSystem* ParticleSystem_Get(int32_t index);  // used systems only
int32_t ParticleSystem_Count();
// Drops the particles past the alive ones, keeping their order; records are
// reused, not freed.
void ParticleSystem_Compact(SParticleSystem* s);

// --- Components (create answers -1 for a bad system)
int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Destroy(int32_t system, int32_t index);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t index);
void ParticleEmitter_Clear(int32_t system, int32_t index);
void ParticleEmitter_Region(int32_t system, int32_t index, float xMin, float xMax, float yMin, float yMax, int32_t shape,
                            int32_t distribution);
void ParticleEmitter_Burst(int32_t system, int32_t index, int32_t type, int32_t number);
void ParticleEmitter_Stream(int32_t system, int32_t index, int32_t type, int32_t number);

int32_t ParticleAttractor_Create(int32_t system);
void ParticleAttractor_Destroy(int32_t system, int32_t index);
void ParticleAttractor_DestroyAll(int32_t system);
bool ParticleAttractor_Exists(int32_t system, int32_t index);
void ParticleAttractor_Clear(int32_t system, int32_t index);
void ParticleAttractor_Position(int32_t system, int32_t index, float x, float y);
void ParticleAttractor_Force(int32_t system, int32_t index, float force, float distance, int32_t kind, bool additive);

int32_t ParticleDestroyer_Create(int32_t system);
void ParticleDestroyer_Destroy(int32_t system, int32_t index);
void ParticleDestroyer_DestroyAll(int32_t system);
bool ParticleDestroyer_Exists(int32_t system, int32_t index);
void ParticleDestroyer_Clear(int32_t system, int32_t index);
void ParticleDestroyer_Region(int32_t system, int32_t index, float xMin, float xMax, float yMin, float yMax,
                              int32_t shape);

int32_t ParticleDeflector_Create(int32_t system);
void ParticleDeflector_Destroy(int32_t system, int32_t index);
void ParticleDeflector_DestroyAll(int32_t system);
bool ParticleDeflector_Exists(int32_t system, int32_t index);
void ParticleDeflector_Clear(int32_t system, int32_t index);
void ParticleDeflector_Region(int32_t system, int32_t index, float xMin, float xMax, float yMin, float yMax);
void ParticleDeflector_Kind(int32_t system, int32_t index, int32_t kind);
void ParticleDeflector_Friction(int32_t system, int32_t index, float friction);

int32_t ParticleChanger_Create(int32_t system);
void ParticleChanger_Destroy(int32_t system, int32_t index);
void ParticleChanger_DestroyAll(int32_t system);
bool ParticleChanger_Exists(int32_t system, int32_t index);
void ParticleChanger_Clear(int32_t system, int32_t index);
void ParticleChanger_Region(int32_t system, int32_t index, float xMin, float xMax, float yMin, float yMax,
                            int32_t shape);
void ParticleChanger_Types(int32_t system, int32_t index, int32_t type1, int32_t type2);
void ParticleChanger_Kind(int32_t system, int32_t index, int32_t kind);

// --- Module
void Particle_CreateTextures();
STexture* Particle_ShapeTexture(int32_t shape);  // null outside 0..13 or when not made
// Module start: empties both tables (freeing anything a previous run left).
void Particle_DeleteAll();
void Particle_Free();

float Particle_Random(float min, float max, int32_t distribution);
// Fills the record with a new particle of a used type; unused types leave it alone.
void Particle_Init(float x, float y, int32_t type, SParticle* p);
void Particle_UpdateColour(SParticle* p, const SParticleType* t);
// Truncation toward zero that answers INT32_MIN for NaN and out-of-range values.
int32_t Particle_Trunc(float v);
