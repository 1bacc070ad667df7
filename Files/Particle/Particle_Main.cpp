/*
 * Keeps the particle types and particle systems in two global tables of record pointers, where a
 * record's index is its id. The setters look an id up and write into the record. Creation runs
 * from ParticleEmitter_Burst or a direct call into CreateParticles, which takes a record from
 * Append and has Particle_Init fill it from the type's ranges through Particle_Random and
 * Particle_UpdateColour. Destroying a type, system or component marks its record unused and queues
 * the index for reuse, while the memory stays until a wider free such as Particle_DeleteAll.
 * Particles carry a type index rather than a pointer, so a type has to exist before particles are
 * made from it.
 */
#include "Files/Particle/Particle_Main.h"

#include <cmath>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Base/Numbers.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Platform/MemoryManager.h"

namespace {
// Slots below g_typeCount hold a record whether the type is in use or destroyed; the record's
// `used` flag tells the two apart.
SParticleType** g_types = nullptr;
int32_t g_typeCount = 0, g_typeCapacity = 0;
SFreeSlots g_freeTypes;  // destroyed types, reused lowest first
SParticleSystem** g_systems = nullptr;
int32_t g_systemCount = 0, g_systemCapacity = 0;
SFreeSlots g_freeSystems;
// Counted up before it is stored, so the first system gets 1. Particle_DeleteAll leaves it
// running, which keeps the numbers from repeating after the tables are emptied.
uint64_t g_systemsMade = 0;  // systems made so far, each one's `made`
STexture* g_shapeTextures[PARTICLE_SHAPE_COUNT] = {};

template <typename T>
T* NewRecord() {
  T* r = static_cast<T*>(MEM_ALLOC(sizeof(T)));
  memset(r, 0, sizeof(T));
  return r;
}

float Rand() { return float(Random_Real(1)); }

// --- Components: the same slot rules for every kind.
template <typename T>
void SlotsFree(SParticleSlots<T>& s) {
  // Destroyed slots still own their records, so the loop covers all slots up to count, not just
  // the used ones.
  for (int32_t i = 0; i < s.count; ++i) MEM_FREE(s.items[i]);
  MEM_FREE(s.items);
  s.items = nullptr;
  s.count = s.allocated = 0;
  // The queued indices refer to the array just freed; left in place, the next create would take a
  // slot that no longer exists.
  s.free.Clear();
}

template <typename T>
T* SlotGet(SParticleSlots<T>& s, int32_t index) {
  // One test covers an index outside the array, a slot without a record and a destroyed component,
  // so callers need only check for null.
  if (index < 0 || index >= s.count || !s.items[index] || s.items[index]->used != 1) return nullptr;
  return s.items[index];
}

// The lowest free slot, or a new one at the end.
template <typename T>
int32_t SlotCreate(SParticleSlots<T>& s) {
  int32_t i = Table_TakeSlot(&s.items, &s.count, &s.allocated, &s.free);
  // A slot at the end has no record yet, while a reused one still has its old record, which the
  // memset below wipes.
  if (!s.items[i]) s.items[i] = NewRecord<T>();
  memset(s.items[i], 0, sizeof(T));
  s.items[i]->used = 1;
  return i;
}

// These initialisers are positional: the leading 1 is `used`, and the rest follow the field order
// in the header, so reordering a struct's fields means reordering its line here. The values that
// are not zero are the attractor's additive flag, which starts on, and the changer's two types,
// which start at -1, an index no type can have.
void ClearRecord(SParticleEmitter* e) { *e = SParticleEmitter{1, 0, 0, 0, 0, 0, 0, 0, 0}; }
void ClearRecord(SParticleAttractor* a) { *a = SParticleAttractor{1, 0, 0, 0, 0, 0, 1}; }
void ClearRecord(SParticleDestroyer* d) { *d = SParticleDestroyer{1, 0, 0, 0, 0, 0}; }
void ClearRecord(SParticleDeflector* d) { *d = SParticleDeflector{1, 0, 0, 0, 0, 0, 0}; }
void ClearRecord(SParticleChanger* c) { *c = SParticleChanger{1, 0, 0, 0, 0, 0, -1, -1, 0}; }

SParticleSystem* Sys(int32_t index) { return ParticleSystem_Get(index); }

// Maps a component type to the system's matching array, so the templates below serve all five
// kinds. There is no general definition, so a new kind needs its own specialisation.
template <typename T>
SParticleSlots<T>& Slots(SParticleSystem* s);
template <>
SParticleSlots<SParticleEmitter>& Slots(SParticleSystem* s) { return s->emitters; }
template <>
SParticleSlots<SParticleAttractor>& Slots(SParticleSystem* s) { return s->attractors; }
template <>
SParticleSlots<SParticleDestroyer>& Slots(SParticleSystem* s) { return s->destroyers; }
template <>
SParticleSlots<SParticleDeflector>& Slots(SParticleSystem* s) { return s->deflectors; }
template <>
SParticleSlots<SParticleChanger>& Slots(SParticleSystem* s) { return s->changers; }

template <typename T>
int32_t ComponentCreate(int32_t system) {
  SParticleSystem* s = Sys(system);
  if (!s) return -1;
  int32_t i = SlotCreate(Slots<T>(s));
  // SlotCreate leaves the record all zero apart from `used`; this puts in the defaults that differ
  // from zero.
  ClearRecord(Slots<T>(s).items[i]);
  return i;
}
template <typename T>
T* Component(int32_t system, int32_t index) {
  SParticleSystem* s = Sys(system);
  return s ? SlotGet(Slots<T>(s), index) : nullptr;
}
template <typename T>
void ComponentDestroy(int32_t system, int32_t index) {
  // A second destroy of the same index finds `used` at 0 and does nothing, so an index cannot be
  // queued twice and later handed to two components.
  if (T* c = Component<T>(system, index)) {
    c->used = 0;
    Slots<T>(Sys(system)).free.Push(index);
  }
}
template <typename T>
void ComponentDestroyAll(int32_t system) {
  // Frees the whole array rather than marking slots, so numbering starts again at 0 and indices
  // held from before may come to name new components.
  if (SParticleSystem* s = Sys(system)) SlotsFree(Slots<T>(s));
}
template <typename T>
void ComponentClear(int32_t system, int32_t index) {
  // Resets the settings in place; the component stays in use and keeps its index.
  if (T* c = Component<T>(system, index)) ClearRecord(c);
}

void FreeParticles(SParticleSystem* s) {
  // Runs to room, not count: ParticleSystem_Compact leaves spare records beyond count, and they
  // would leak otherwise.
  for (int32_t i = 0; i < s->room; ++i) MEM_FREE(s->particles[i]);
  MEM_FREE(s->particles);
  s->particles = nullptr;
  s->capacity = s->count = s->room = 0;
  s->reportedFull = 0;
}

// One line per filling, not one per refused particle: a death or step
// emission at the limit would otherwise log once per particle every step.
void ReportFull(SParticleSystem* s, const char* who) {
  // The flag is cleared when the particles are freed or when ParticleSystem_Compact finds the
  // system at half the limit or less.
  if (s->reportedFull) return;
  s->reportedFull = 1;
  DebugConsole->Output("%s :: particle system is full (%d particles)\n", who, PARTICLE_SYSTEM_LIMIT);
}

// Empties the system but leaves its own record, `used` flag and settings; the caller resets those
// or frees the record.
void FreeContents(SParticleSystem* s) {
  FreeParticles(s);
  SlotsFree(s->emitters);
  SlotsFree(s->attractors);
  SlotsFree(s->destroyers);
  SlotsFree(s->deflectors);
  SlotsFree(s->changers);
}

// The array grows to `capacity` slots as the growth rules say; the memory
// underneath grows by halves so long runs of single additions stay cheap.
void Reserve(SParticleSystem* s, int32_t capacity) {
  // `capacity` takes the requested value exactly, while `room` runs ahead of it. Growing from
  // empty in steps of 100 gives rooms of 100, 200, 300, 450 and 675: at 300 a request for 400
  // becomes 300 + 150 = 450, and the later request for 500 becomes 450 + 225 = 675.
  if (capacity > s->capacity) s->capacity = capacity;
  if (capacity <= s->room) return;
  int64_t room = int64_t(s->room) + s->room / 2;
  if (room < capacity) room = capacity;
  // The cap cannot fall below the request: Append asks for at most the limit plus 99, and a burst
  // for no more than the limit.
  if (room > PARTICLE_SYSTEM_LIMIT + 100) room = PARTICLE_SYSTEM_LIMIT + 100;
  s->particles = static_cast<SParticle**>(MEM_REALLOC(s->particles, sizeof(SParticle*) * size_t(room)));
  // Append reads null as "no record here yet", so the new slots must not keep whatever the
  // reallocation left in them.
  for (int64_t i = s->room; i < room; ++i) s->particles[i] = nullptr;
  s->room = int32_t(room);
}

// Appends one zero-filled particle record; null when the system is full.
SParticle* Append(SParticleSystem* s) {
  if (s->count >= PARTICLE_SYSTEM_LIMIT) return nullptr;
  if (s->count >= s->capacity) Reserve(s, s->count + 100);
  // Taken after Reserve, because growing can move the array. The slot may already hold a record
  // left by ParticleSystem_Compact, which is reused and wiped below.
  SParticle*& slot = s->particles[s->count++];
  if (!slot) slot = static_cast<SParticle*>(MEM_ALLOC(sizeof(SParticle)));
  memset(slot, 0, sizeof(SParticle));
  return slot;
}

void CreateParticles(int32_t system, float x, float y, int32_t type, int32_t n, bool recolour, uint32_t colour) {
  SParticleSystem* s = Sys(system);
  if (!s) {
    DebugConsole->Output("part_particles_create :: particle system does not exist!\n");
    return;
  }
  // Checked before anything is appended: Particle_Init leaves the record alone for an unused type,
  // so a zeroed, dead particle would be counted.
  if (!ParticleType_Get(type)) {
    DebugConsole->Output("part_particles_create :: particle type does not exist!\n");
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    SParticle* p = Append(s);
    if (!p) {
      ReportFull(s, "part_particles_create");
      // Particles made before the system filled up stay; only the remainder is dropped.
      return;
    }
    Particle_Init(x, y, type, p);
    // Must follow Particle_Init, which writes the type's own colour. For colour modes 1 and 2 the
    // given colour lasts only until Particle_UpdateColour runs on the particle with an age above
    // 0.
    if (recolour) p->colour = colour;
  }
}

SParticleType* TypeOf(int32_t index) { return ParticleType_Get(index); }
}  // namespace

int32_t Particle_Trunc(float v) { return Value_TruncInt32(v); }

// --- Types

int32_t ParticleType_Create() {
  int32_t i = Table_TakeSlot(&g_types, &g_typeCount, &g_typeCapacity, &g_freeTypes);
  if (!g_types[i]) g_types[i] = NewRecord<SParticleType>();
  // Set before ParticleType_Clear, which looks the type up as a used one and would otherwise
  // return without giving a reused slot its defaults.
  g_types[i]->used = 1;
  ParticleType_Clear(i);
  return i;
}

void ParticleType_Destroy(int32_t index) {
  if (!TypeOf(index)) return;
  // Clearing comes first because ParticleType_Clear ignores unused slots and sets `used` itself.
  // The record stays readable through ParticleType_Record for particles that still name it.
  ParticleType_Clear(index);
  g_types[index]->used = 0;
  g_freeTypes.Push(index);
}

bool ParticleType_Exists(int32_t index) { return TypeOf(index) != nullptr; }

void ParticleType_Clear(int32_t index) {
  SParticleType* t = TypeOf(index);
  if (!t) return;
  *t = SParticleType{};
  // The assignment above zeroed the whole record, `used` included; without this the type would
  // vanish from its table's lookups.
  t->used = 1;
  t->sprite = -1;
  t->animate = 1;
  t->sizeMin = t->sizeMax = 1;
  t->xScale = t->yScale = 1;
  // Equal bounds make Particle_Random return the value itself, so a cleared type gives each
  // particle a life of exactly 100.
  t->lifeMin = t->lifeMax = 100;
  t->gravityDirection = 270;
  t->colours[0] = t->colours[1] = t->colours[2] = 0xFFFFFF;
  t->alpha1 = t->alpha2 = t->alpha3 = 1;
}

void ParticleType_Shape(int32_t index, int32_t shape) {
  if (SParticleType* t = TypeOf(index)) {
    t->shape = shape;
    // Choosing a shape drops any sprite, while ParticleType_Sprite leaves the stored shape number
    // as it was.
    t->sprite = -1;
  }
}
void ParticleType_Sprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random) {
  if (SParticleType* t = TypeOf(index)) {
    t->sprite = sprite;
    t->animate = animate;
    t->stretch = stretch;
    t->randomImage = random;
  }
}
void ParticleType_Size(int32_t index, float min, float max, float increment, float wiggle) {
  if (SParticleType* t = TypeOf(index)) {
    t->sizeMin = min, t->sizeMax = max, t->sizeIncrement = increment, t->sizeWiggle = wiggle;
  }
}
void ParticleType_Scale(int32_t index, float xScale, float yScale) {
  if (SParticleType* t = TypeOf(index)) t->xScale = xScale, t->yScale = yScale;
}
void ParticleType_Life(int32_t index, int32_t min, int32_t max) {
  if (SParticleType* t = TypeOf(index)) t->lifeMin = min, t->lifeMax = max;
}
void ParticleType_Step(int32_t index, int32_t number, int32_t type) {
  // The number comes before the type in the argument list, here and in ParticleType_Death; both
  // are integers, so swapped arguments compile without complaint.
  if (SParticleType* t = TypeOf(index)) t->stepNumber = number, t->stepType = type;
}
void ParticleType_Death(int32_t index, int32_t number, int32_t type) {
  if (SParticleType* t = TypeOf(index)) t->deathNumber = number, t->deathType = type;
}
void ParticleType_Speed(int32_t index, float min, float max, float increment, float wiggle) {
  if (SParticleType* t = TypeOf(index)) {
    t->speedMin = min, t->speedMax = max, t->speedIncrement = increment, t->speedWiggle = wiggle;
  }
}
void ParticleType_Direction(int32_t index, float min, float max, float increment, float wiggle) {
  if (SParticleType* t = TypeOf(index)) {
    t->directionMin = min, t->directionMax = max, t->directionIncrement = increment, t->directionWiggle = wiggle;
  }
}
void ParticleType_Orientation(int32_t index, float min, float max, float increment, float wiggle, bool relative) {
  if (SParticleType* t = TypeOf(index)) {
    t->orientationMin = min, t->orientationMax = max, t->orientationIncrement = increment;
    t->orientationWiggle = wiggle, t->orientationRelative = relative;
  }
}
void ParticleType_Gravity(int32_t index, float amount, float direction) {
  if (SParticleType* t = TypeOf(index)) t->gravityAmount = amount, t->gravityDirection = direction;
}
void ParticleType_Colour1(int32_t index, int32_t c1) {
  // Each colour setter also picks the mode that Particle_UpdateColour switches on, so the last one
  // called wins. Entries of `colours` that it does not write keep older values, which its mode
  // does not read.
  if (SParticleType* t = TypeOf(index)) t->colourMode = 0, t->colours[0] = c1;
}
void ParticleType_Colour2(int32_t index, int32_t c1, int32_t c2) {
  if (SParticleType* t = TypeOf(index)) t->colourMode = 1, t->colours[0] = c1, t->colours[1] = c2;
}
void ParticleType_Colour3(int32_t index, int32_t c1, int32_t c2, int32_t c3) {
  if (SParticleType* t = TypeOf(index)) t->colourMode = 2, t->colours[0] = c1, t->colours[1] = c2, t->colours[2] = c3;
}
void ParticleType_ColourMix(int32_t index, int32_t c1, int32_t c2) {
  // Stores the same two colours as ParticleType_Colour2, but mode 5 picks one random blend at
  // birth and keeps it, where mode 1 moves from the first to the second over the particle's life.
  if (SParticleType* t = TypeOf(index)) t->colourMode = 5, t->colours[0] = c1, t->colours[1] = c2;
}
void ParticleType_ColourRGB(int32_t index, int32_t rMin, int32_t rMax, int32_t gMin, int32_t gMax, int32_t bMin,
                            int32_t bMax) {
  SParticleType* t = TypeOf(index);
  if (!t) return;
  t->colourMode = 3;
  // Stored as minimum and maximum pairs, so the channels begin at indices 0, 2 and 4, where
  // Particle_UpdateColour reads them. The HSV setter uses the same layout.
  const int32_t v[6] = {rMin, rMax, gMin, gMax, bMin, bMax};
  memcpy(t->colours, v, sizeof v);
}
void ParticleType_ColourHSV(int32_t index, int32_t hMin, int32_t hMax, int32_t sMin, int32_t sMax, int32_t vMin,
                            int32_t vMax) {
  SParticleType* t = TypeOf(index);
  if (!t) return;
  t->colourMode = 4;
  const int32_t v[6] = {hMin, hMax, sMin, sMax, vMin, vMax};
  memcpy(t->colours, v, sizeof v);
}
void ParticleType_Alpha1(int32_t index, float a) {
  if (SParticleType* t = TypeOf(index)) t->alpha1 = t->alpha2 = t->alpha3 = a;
}
void ParticleType_Alpha2(int32_t index, float a, float b) {
  // The type always holds three alphas, so the middle one is set to the mean: 1 and 0 are stored
  // as 1, 0.5 and 0.
  if (SParticleType* t = TypeOf(index)) t->alpha1 = a, t->alpha2 = (a + b) / 2, t->alpha3 = b;
}
void ParticleType_Alpha3(int32_t index, float a, float b, float c) {
  if (SParticleType* t = TypeOf(index)) t->alpha1 = a, t->alpha2 = b, t->alpha3 = c;
}
void ParticleType_Blend(int32_t index, bool additive) {
  if (SParticleType* t = TypeOf(index)) t->additive = additive;
}

SParticleType* ParticleType_Record(int32_t index) {
  return index >= 0 && index < g_typeCount ? g_types[index] : nullptr;
}
SParticleType* ParticleType_Get(int32_t index) {
  SParticleType* t = ParticleType_Record(index);
  return t && t->used == 1 ? t : nullptr;
}
// The length of the table, destroyed slots included: a bound for looping over ids, not the number
// of types in use.
int32_t ParticleType_Count() { return g_typeCount; }

// --- Systems

int32_t ParticleSystem_Create() {
  int32_t i = Table_TakeSlot(&g_systems, &g_systemCount, &g_systemCapacity, &g_freeSystems);
  if (!g_systems[i]) g_systems[i] = NewRecord<SParticleSystem>();
  // Has to precede ParticleSystem_Clear, which skips systems that are not in use.
  g_systems[i]->used = 1;
  g_systems[i]->made = ++g_systemsMade;
  ParticleSystem_Clear(i);
  return i;
}

void ParticleSystem_Destroy(int32_t index) {
  if (!Sys(index)) return;
  // Frees the particles and components while the system still counts as used; afterwards the
  // lookup would refuse it. The small record itself is kept for the next create.
  ParticleSystem_Clear(index);
  g_systems[index]->used = 0;
  g_freeSystems.Push(index);
}

bool ParticleSystem_Exists(int32_t index) { return Sys(index) != nullptr; }

void ParticleSystem_Clear(int32_t index) {
  SParticleSystem* s = Sys(index);
  if (!s) return;
  // Removes the components as well as the particles, unlike ParticleSystem_ClearParticles. `used`
  // and `made` are left alone, so the system keeps its id and identity.
  FreeContents(s);
  s->drawOrder = 1;
  s->depth = 0;
  s->x = s->y = 0;
  s->automaticUpdate = s->automaticDraw = 1;
}

void ParticleSystem_DrawOrder(int32_t index, bool oldestFirst) {
  if (SParticleSystem* s = Sys(index)) s->drawOrder = oldestFirst ? 1 : 0;
}
void ParticleSystem_Depth(int32_t index, float depth) {
  if (SParticleSystem* s = Sys(index)) s->depth = depth;
}
void ParticleSystem_Position(int32_t index, float x, float y) {
  if (SParticleSystem* s = Sys(index)) s->x = x, s->y = y;
}
void ParticleSystem_AutomaticUpdate(int32_t index, bool on) {
  if (SParticleSystem* s = Sys(index)) s->automaticUpdate = on;
}
void ParticleSystem_AutomaticDraw(int32_t index, bool on) {
  if (SParticleSystem* s = Sys(index)) s->automaticDraw = on;
}

void ParticleSystem_ParticlesCreate(int32_t index, float x, float y, int32_t type, int32_t n) {
  CreateParticles(index, x, y, type, n, false, 0);
}
void ParticleSystem_ParticlesCreateColour(int32_t index, float x, float y, int32_t type, uint32_t colour, int32_t n) {
  CreateParticles(index, x, y, type, n, true, colour);
}

void ParticleSystem_ClearParticles(int32_t index) {
  // Gives the particle memory back as well, so the array grows from nothing on the next creation.
  // Components and settings stay.
  if (SParticleSystem* s = Sys(index)) FreeParticles(s);
}

int32_t ParticleSystem_ParticleCount(int32_t index) {
  SParticleSystem* s = Sys(index);
  // Particles that have died but have not yet been removed by ParticleSystem_Compact are still
  // counted.
  return s ? s->count : 0;
}

SParticleSystem* ParticleSystem_Get(int32_t index) {
  // Creation gives each slot a record that lasts until Particle_DeleteAll, so `used` is read
  // without a null test.
  if (index < 0 || index >= g_systemCount || g_systems[index]->used == 0) return nullptr;
  return g_systems[index];
}
int32_t ParticleSystem_Count() { return g_systemCount; }

void ParticleSystem_Compact(SParticleSystem* s) {
  int32_t kept = 0;
  for (int32_t i = 0; i < s->count; ++i) {
    SParticle* p = s->particles[i];
    if (!p->alive) continue;
    // Copies the contents, not the pointer: a copied pointer would put one record in two slots, to
    // be freed twice, and lose the other. With slots alive, dead, alive, alive, the third moves to
    // slot 1 and the fourth to slot 2, count becomes 3, and the last record waits for Append. A
    // pointer to a particle held across this call may then show a different particle.
    if (kept != i) *s->particles[kept] = *p;
    ++kept;
  }
  s->count = kept;
  // Waiting for half the limit, 250000, keeps a system that hovers around full from logging again
  // and again.
  if (kept <= PARTICLE_SYSTEM_LIMIT / 2) s->reportedFull = 0;
}

// --- Components

int32_t ParticleEmitter_Create(int32_t system) { return ComponentCreate<SParticleEmitter>(system); }
void ParticleEmitter_Destroy(int32_t system, int32_t index) { ComponentDestroy<SParticleEmitter>(system, index); }
void ParticleEmitter_DestroyAll(int32_t system) { ComponentDestroyAll<SParticleEmitter>(system); }
bool ParticleEmitter_Exists(int32_t system, int32_t index) { return Component<SParticleEmitter>(system, index); }
void ParticleEmitter_Clear(int32_t system, int32_t index) { ComponentClear<SParticleEmitter>(system, index); }
void ParticleEmitter_Region(int32_t system, int32_t index, float xMin, float xMax, float yMin, float yMax, int32_t shape,
                            int32_t distribution) {
  if (SParticleEmitter* e = Component<SParticleEmitter>(system, index)) {
    e->xMin = xMin, e->xMax = xMax, e->yMin = yMin, e->yMax = yMax;
    e->shape = shape, e->distribution = distribution;
  }
}
void ParticleEmitter_Stream(int32_t system, int32_t index, int32_t type, int32_t number) {
  // Only records what to emit; no particle is made here, and the type is not checked.
  if (SParticleEmitter* e = Component<SParticleEmitter>(system, index)) e->type = type, e->number = number;
}

void ParticleEmitter_Burst(int32_t system, int32_t index, int32_t type, int32_t number) {
  SParticleSystem* s = Sys(system);
  SParticleEmitter* e = Component<SParticleEmitter>(system, index);
  if (!s || !e) return;
  // A negative number is a chance, not a count: -5 makes a single particle when Random_Int(5)
  // draws 0, and nothing otherwise.
  if (number < 0) {
    // INT32_MIN has no positive counterpart: the chance is as small as it gets.
    int32_t chance = number == INT32_MIN ? INT32_MAX : -number;
    if (Random_Int(chance) != 0) return;
    number = 1;
  }
  if (number == 0) return;
  if (!ParticleType_Get(type)) {
    // One report for the whole burst rather than one per particle.
    ParticleSystem_ParticlesCreate(system, 0, 0, type, 1);
    return;
  }
  // Trims the burst to the space left: with 499990 particles present, a burst of 50 makes 10. A
  // trimmed burst logs nothing; the report comes only when no particle fits.
  if (number > PARTICLE_SYSTEM_LIMIT - s->count) number = PARTICLE_SYSTEM_LIMIT - s->count;
  if (number <= 0) {
    ReportFull(s, "part_emitter_burst");
    return;
  }
  // Reserving for the whole burst at once keeps Append from growing the array inside the loop.
  if (s->count + number >= s->capacity) Reserve(s, s->count + number);
  const int32_t distribution = e->distribution, shape = e->shape;
  const float xMin = e->xMin, xMax = e->xMax, yMin = e->yMin, yMax = e->yMax;
  int32_t made = 0;
  // Points outside the shape are thrown away and drawn again without counting, so the burst still
  // makes the full number. With an even distribution about 79% of the draws fall inside the
  // ellipse and half inside the diamond.
  while (made < number) {
    // d and f are the position across and down the region as fractions from 0 to 1; the shape
    // tests work on these, before any scaling.
    float d = Particle_Random(0, 1, distribution);
    float f = Particle_Random(0, 1, distribution);
    // This distribution favours both ends of a range, so using it on both axes would crowd the
    // particles into the corners. Making one axis, picked at random, even again spreads them along
    // the edges. A line uses only d, so it needs no such step.
    if (distribution == PS_DISTR_INVGAUSSIAN && shape != PS_SHAPE_LINE) {
      if (Rand() < 0.5f)
        d = Rand();
      else
        f = Rand();
    }
    if (shape == PS_SHAPE_ELLIPSE) {
      // A circle of radius 0.5 around the middle of the unit square, which scaling turns into the
      // region's ellipse. For d = f = 0.9 the sum is 0.16 + 0.16 = 0.32, above 0.25, so the point
      // is drawn again.
      if ((d - 0.5f) * (d - 0.5f) + (f - 0.5f) * (f - 0.5f) > 0.25f) continue;
    } else if (shape == PS_SHAPE_DIAMOND) {
      // The two distances from the middle may add up to at most 0.5: d = 0.9 and f = 0.7 give 0.4
      // + 0.2 = 0.6 and are drawn again.
      if (std::fabs(d - 0.5f) + std::fabs(f - 0.5f) > 0.5f) continue;
    } else if (shape == PS_SHAPE_LINE) {
      // Equal fractions put the point on the diagonal from (xMin, yMin) to (xMax, yMax); passing
      // yMin and yMax swapped gives the other diagonal.
      f = d;
    }
    ParticleSystem_ParticlesCreate(system, xMin + (xMax - xMin) * d, yMin + f * (yMax - yMin), type, 1);
    ++made;
  }
}

int32_t ParticleAttractor_Create(int32_t system) { return ComponentCreate<SParticleAttractor>(system); }
void ParticleAttractor_Destroy(int32_t system, int32_t index) { ComponentDestroy<SParticleAttractor>(system, index); }
void ParticleAttractor_DestroyAll(int32_t system) { ComponentDestroyAll<SParticleAttractor>(system); }
bool ParticleAttractor_Exists(int32_t system, int32_t index) { return Component<SParticleAttractor>(system, index); }
void ParticleAttractor_Clear(int32_t system, int32_t index) { ComponentClear<SParticleAttractor>(system, index); }
void ParticleAttractor_Position(int32_t system, int32_t index, float x, float y) {
  if (SParticleAttractor* a = Component<SParticleAttractor>(system, index)) a->x = x, a->y = y;
}
void ParticleAttractor_Force(int32_t system, int32_t index, float force, float distance, int32_t kind, bool additive) {
  // Stored as given, with no check on the kind or the distance. A new attractor has force 0 until
  // this is called.
  if (SParticleAttractor* a = Component<SParticleAttractor>(system, index)) {
    a->force = force, a->distance = distance, a->kind = kind, a->additive = additive;
  }
}

int32_t ParticleDestroyer_Create(int32_t system) { return ComponentCreate<SParticleDestroyer>(system); }
void ParticleDestroyer_Destroy(int32_t system, int32_t index) { ComponentDestroy<SParticleDestroyer>(system, index); }
void ParticleDestroyer_DestroyAll(int32_t system) { ComponentDestroyAll<SParticleDestroyer>(system); }
bool ParticleDestroyer_Exists(int32_t system, int32_t index) { return Component<SParticleDestroyer>(system, index); }
void ParticleDestroyer_Clear(int32_t system, int32_t index) { ComponentClear<SParticleDestroyer>(system, index); }
void ParticleDestroyer_Region(int32_t system, int32_t index, float xMin, float xMax, float yMin, float yMax,
                              int32_t shape) {
  // The bounds are not sorted or checked. A new destroyer has all four at 0, so its region has no
  // extent until this is called.
  if (SParticleDestroyer* d = Component<SParticleDestroyer>(system, index)) {
    d->xMin = xMin, d->xMax = xMax, d->yMin = yMin, d->yMax = yMax, d->shape = shape;
  }
}

int32_t ParticleDeflector_Create(int32_t system) { return ComponentCreate<SParticleDeflector>(system); }
void ParticleDeflector_Destroy(int32_t system, int32_t index) { ComponentDestroy<SParticleDeflector>(system, index); }
void ParticleDeflector_DestroyAll(int32_t system) { ComponentDestroyAll<SParticleDeflector>(system); }
bool ParticleDeflector_Exists(int32_t system, int32_t index) { return Component<SParticleDeflector>(system, index); }
void ParticleDeflector_Clear(int32_t system, int32_t index) { ComponentClear<SParticleDeflector>(system, index); }
void ParticleDeflector_Region(int32_t system, int32_t index, float xMin, float xMax, float yMin, float yMax) {
  if (SParticleDeflector* d = Component<SParticleDeflector>(system, index)) {
    d->xMin = xMin, d->xMax = xMax, d->yMin = yMin, d->yMax = yMax;
  }
}
void ParticleDeflector_Kind(int32_t system, int32_t index, int32_t kind) {
  // A new or cleared deflector has kind 0, which is PS_DEFLECT_VERTICAL, and friction 0.
  if (SParticleDeflector* d = Component<SParticleDeflector>(system, index)) d->kind = kind;
}
void ParticleDeflector_Friction(int32_t system, int32_t index, float friction) {
  if (SParticleDeflector* d = Component<SParticleDeflector>(system, index)) d->friction = friction;
}

int32_t ParticleChanger_Create(int32_t system) { return ComponentCreate<SParticleChanger>(system); }
void ParticleChanger_Destroy(int32_t system, int32_t index) { ComponentDestroy<SParticleChanger>(system, index); }
void ParticleChanger_DestroyAll(int32_t system) { ComponentDestroyAll<SParticleChanger>(system); }
bool ParticleChanger_Exists(int32_t system, int32_t index) { return Component<SParticleChanger>(system, index); }
void ParticleChanger_Clear(int32_t system, int32_t index) { ComponentClear<SParticleChanger>(system, index); }
void ParticleChanger_Region(int32_t system, int32_t index, float xMin, float xMax, float yMin, float yMax,
                            int32_t shape) {
  if (SParticleChanger* c = Component<SParticleChanger>(system, index)) {
    c->xMin = xMin, c->xMax = xMax, c->yMin = yMin, c->yMax = yMax, c->shape = shape;
  }
}
void ParticleChanger_Types(int32_t system, int32_t index, int32_t type1, int32_t type2) {
  // Both start at -1, and neither is checked against the type table here.
  if (SParticleChanger* c = Component<SParticleChanger>(system, index)) c->type1 = type1, c->type2 = type2;
}
void ParticleChanger_Kind(int32_t system, int32_t index, int32_t kind) {
  if (SParticleChanger* c = Component<SParticleChanger>(system, index)) c->kind = kind;
}

// --- Random start values

float Particle_Random(float min, float max, int32_t distribution) {
  float range = max - min;
  // Equal bounds, a maximum below the minimum and NaN all end here: the answer is `min`, and no
  // random number is used up.
  if (!(range > 0)) return min;
  if (distribution == PS_DISTR_GAUSSIAN || distribution == PS_DISTR_INVGAUSSIAN) {
    float t;
    // Rejection sampling of a bell curve cut off at -3 and 3: t is drawn evenly and kept with
    // probability exp(-t²/2), which is 1 at t = 0 and about 0.011 at the ends.
    do {
      t = (Rand() - 0.5f) * 6.0f;
    } while (!(std::exp(-0.5f * t * t) > Rand()));
    // Maps -3..3 onto the range, 0.16666667 being one sixth: from 10 to 20, t = 0 gives 15 and t =
    // 1.5 gives 17.5.
    if (distribution == PS_DISTR_GAUSSIAN) return min + (t + 3.0f) * 0.16666667f * range;
    // Moves the negative half above the positive one, so the frequent values near 0 land at the
    // two ends of the range and the rare ones in the middle. From 10 to 20, t = 0.6 gives 11, and
    // t = -0.6 becomes 5.4 and gives 19.
    if (t < 0) t += 6.0f;
    return min + t * 0.16666667f * range;
  }
  return min + Rand() * range;
}

void Particle_UpdateColour(SParticle* p, const SParticleType* t) {
  // Splits ageing from birth. Ageing recomputes the colour from age and life; at age 0, or with a
  // life of 0 or less, the code further down picks a starting colour instead.
  if (p->age > 0 && p->life > 0) {
    float f;
    switch (t->colourMode) {
      case 1:
        f = float(p->age) / float(p->life);
        p->colour = GR_MergeColour(uint32_t(t->colours[0]), uint32_t(t->colours[1]), f < 1 ? f : 1);
        break;
      case 2:
        // f runs from 0 to 2 over the life, one unit for each pair of colours. With a life of 100,
        // age 25 gives 0.5 between the first two, and age 75 gives 1.5, which is 0.5 between the
        // last two.
        f = float(p->age) * 2.0f / float(p->life);
        if (f > 2)
          p->colour = GR_MergeColour(uint32_t(t->colours[1]), uint32_t(t->colours[2]), 1);
        else if (f >= 1)
          p->colour = GR_MergeColour(uint32_t(t->colours[1]), uint32_t(t->colours[2]), f - 1);
        else
          p->colour = GR_MergeColour(uint32_t(t->colours[0]), uint32_t(t->colours[1]), f);
        break;
      // Modes 0, 3, 4 and 5 keep the colour chosen at birth; picking again here would make random
      // colours flicker.
      default: break;
    }
    return;
  }
  auto channel = [&](int i) {
    // `i` is the index of the pair's minimum. The fraction is cut off, so 127.5 becomes 127, and
    // only the low byte is kept, so a bound of 256 wraps to 0 instead of spilling into the next
    // channel.
    return uint32_t(Particle_Trunc(Particle_Random(float(t->colours[i]), float(t->colours[i + 1]), 0))) & 0xFF;
  };
  switch (t->colourMode) {
    case 3: {
      uint32_t r = channel(0), g = channel(2), b = channel(4);
      // Red sits in the lowest byte: r 0x11, g 0x22 and b 0x33 give 0x332211.
      p->colour = r | g << 8 | b << 16;
      break;
    }
    case 4: {
      uint8_t hsv[3];
      hsv[0] = uint8_t(channel(0));
      hsv[1] = uint8_t(channel(2));
      hsv[2] = uint8_t(channel(4));
      p->colour = Colour_FromHSV(hsv);
      break;
    }
    case 5: p->colour = GR_MergeColour(uint32_t(t->colours[0]), uint32_t(t->colours[1]), Rand()); break;
    // Modes 1 and 2 come here too, as their blends begin at the first colour.
    default: p->colour = uint32_t(t->colours[0]); break;
  }
}

void Particle_Init(float x, float y, int32_t type, SParticle* p) {
  const SParticleType* t = ParticleType_Get(type);
  // The record is left untouched, so a caller that has already appended it must check the type
  // first, as CreateParticles does.
  if (!t) return;
  p->alive = 1;
  p->type = type;
  p->x = p->previousX = x;
  p->y = p->previousY = y;
  // The draws follow a fixed order, and a range without width uses none, so moving these lines
  // changes which values a given random sequence hands to each field.
  p->speed = Particle_Random(t->speedMin, t->speedMax, 0);
  p->direction = Particle_Random(t->directionMin, t->directionMax, 0);
  p->orientation = Particle_Random(t->orientationMin, t->orientationMax, 0);
  // The fraction is dropped: with bounds 20 and 30, a draw of 29.9 gives a life of 29.
  p->life = Particle_Trunc(Particle_Random(float(t->lifeMin), float(t->lifeMax), 0));
  // Must come before Particle_UpdateColour, which takes age 0 as the sign to choose a birth
  // colour.
  p->age = 0;
  Particle_UpdateColour(p, t);
  p->alpha = t->alpha1;
  p->size = Particle_Random(t->sizeMin, t->sizeMax, 0);
  p->image = t->randomImage ? int32_t(Random_Int(10000)) : 0;
  p->seed = int32_t(Random_Int(100000));
}

// --- Module

STARTUP_CODE void Particle_CreateTextures() {
  for (int32_t i = 0; i < PARTICLE_SHAPE_COUNT; ++i) {
    // Frees the texture of an earlier call first, so the function can be run again without
    // leaking.
    if (g_shapeTextures[i]) GR_D3D_FreeTexture(g_shapeTextures[i]);
    // Shape numbers start at 0 but the pages asked for start at 1, so shape 0 uses page 1.
    g_shapeTextures[i] = GR_D3D_CreatePageTexture(i + 1);
  }
}

STexture* Particle_ShapeTexture(int32_t shape) {
  return shape >= 0 && shape < PARTICLE_SHAPE_COUNT ? g_shapeTextures[shape] : nullptr;
}

void Particle_DeleteAll() {
  // Goes over destroyed slots too, since their records are still allocated. The contents are freed
  // before the record that points to them.
  for (int32_t i = 0; i < g_systemCount; ++i) {
    FreeContents(g_systems[i]);
    MEM_FREE(g_systems[i]);
  }
  MEM_FREE(g_systems);
  g_systems = nullptr;
  g_systemCount = g_systemCapacity = 0;
  // The queues hold indices into the tables just freed; keeping them would make the next create
  // reuse a slot that is gone.
  g_freeSystems.Clear();
  for (int32_t i = 0; i < g_typeCount; ++i) MEM_FREE(g_types[i]);
  MEM_FREE(g_types);
  g_types = nullptr;
  g_typeCount = g_typeCapacity = 0;
  g_freeTypes.Clear();
}

STARTUP_CODE void Particle_Free() {
  // Particle_DeleteAll leaves the shape textures alone, so they are released separately below.
  Particle_DeleteAll();
  for (STexture*& t : g_shapeTextures) {
    if (t) GR_D3D_FreeTexture(t);
    // Through the reference this clears the table entry itself, so Particle_ShapeTexture answers
    // null and a later Particle_CreateTextures does not free the texture twice.
    t = nullptr;
  }
}
