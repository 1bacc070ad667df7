/*
 * Lets scripts create and control particle types, systems, emitters, attractors, destroyers,
 * deflectors, changers and ready-made effects. A call enters through a Builtin wrapper, which
 * checks the argument count, wraps the raw arguments in an Args view and runs one small routine.
 * The routine converts each argument to the type the particle back end takes, forwards it and,
 * where there is an answer, stores it as a number. No particle state is kept here, so what
 * persists between calls lives in the back end under the ids passed in. InitParticleFunctions
 * registers the table that ties script names to wrappers.
 */
#include "Files/Function/Function_Particle.h"

#include <cmath>
#include <cstdint>

#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Particle/Particle_Effect.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Particle/Particle_Step.h"
#include "Platform/StartupCode.h"

namespace {

// Every particle built-in reads its arguments through this view.
struct Args {
  // Bounds every read: an index at or past this count gives 0 instead of touching the array.
  int32_t argc;
  // Borrowed from the caller for the length of one call; a routine must not keep the view or this
  // pointer.
  ScriptValue* args;
  // Anything but a number reads as 0: these built-ins make no kind check.
  double Real(int i) const { return i < argc ? Argument_GetNumber(args, i) : 0.0; }
  // Nearest integer; NaN and values out of range give an id no table holds.
  int32_t Int(int i) const { return Value_RoundInt32(Real(i)); }
  // Narrowing to float keeps about seven significant digits, so a whole number above 16777216 may
  // change: 16777217 becomes 16777216.
  float F(int i) const { return float(Real(i)); }
  // 0.5 and 1 are true, while 0.49, any negative number and NaN are false, since a comparison with
  // NaN fails.
  bool Flag(int i) const { return Real(i) >= 0.5; }
  // Both colour readers go through this conversion; they differ only in the signedness of the type
  // they hand on.
  uint32_t Colour(int i) const { return Value_Colour(Real(i)); }
  // Same 32 bits as Colour, seen as signed for the back-end calls that take a signed word. With
  // the top bit set the number turns negative, so 0xFF0000FF arrives as -16776961, but no bit is
  // lost.
  int32_t ColourWord(int i) const { return int32_t(Colour(i)); }
};

// The shape every routine below must have, because a pointer of this type is a template argument
// of Builtin.
typedef void (*ParticleRoutine)(ScriptValue* result, const Args& a);

// The one wrapper shape: count check first, then the routine.
template <int N, ParticleRoutine R>
void Builtin(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // On a wrong count the routine is not run and nothing is written to result here. The test comes
  // before Args is built, so a routine normally sees as many arguments as its table entry names.
  if (!Argument_HaveOrReport(argc, N, "Wrong number of arguments to function or script.")) return;
  R(result, Args{argc, args});
}

// Gives all routines the exact ParticleRoutine signature; one with other parameters could not be
// passed to Builtin.
#define P(name) void name(ScriptValue* result, const Args& a)
// Routines often need only one of their two parameters, and this marks both as used to keep the
// compiler quiet. It is a single comma expression, so the semicolon after USE completes it.
#define USE (void)result, (void)a

// Script values have no separate id type here, so the new id goes back as a plain number and is
// rounded to an integer again by Int when a later call passes it in.
P(TypeCreate) { USE; Result_SetReal(result, ParticleType_Create()); }
P(TypeDestroy) { USE; ParticleType_Destroy(a.Int(0)); }
// The bool is turned into 1 or 0, the form in which the Exists routines of every group answer a
// script.
P(TypeExists) { USE; Result_SetReal(result, ParticleType_Exists(a.Int(0)) ? 1 : 0); }
P(TypeClear) { USE; ParticleType_Clear(a.Int(0)); }
P(TypeShape) { USE; ParticleType_Shape(a.Int(0), a.Int(1)); }
// Arguments 2 to 4 are independent switches, each judged by the 0.5 threshold, so a script may
// pass true or any number from 0.5 up.
P(TypeSprite) { USE; ParticleType_Sprite(a.Int(0), a.Int(1), a.Flag(2), a.Flag(3), a.Flag(4)); }
P(TypeSize) { USE; ParticleType_Size(a.Int(0), a.F(1), a.F(2), a.F(3), a.F(4)); }
P(TypeScale) { USE; ParticleType_Scale(a.Int(0), a.F(1), a.F(2)); }
// Both bounds are rounded to whole numbers, unlike the size and speed routines, which keep
// fractions.
P(TypeLife) { USE; ParticleType_Life(a.Int(0), a.Int(1), a.Int(2)); }
P(TypeStep) { USE; ParticleType_Step(a.Int(0), a.Int(1), a.Int(2)); }
P(TypeDeath) { USE; ParticleType_Death(a.Int(0), a.Int(1), a.Int(2)); }
P(TypeSpeed) { USE; ParticleType_Speed(a.Int(0), a.F(1), a.F(2), a.F(3), a.F(4)); }
P(TypeDirection) { USE; ParticleType_Direction(a.Int(0), a.F(1), a.F(2), a.F(3), a.F(4)); }
P(TypeOrientation) { USE; ParticleType_Orientation(a.Int(0), a.F(1), a.F(2), a.F(3), a.F(4), a.Flag(5)); }
P(TypeGravity) { USE; ParticleType_Gravity(a.Int(0), a.F(1), a.F(2)); }
// The two colours travel as packed words; the RGB and HSV routines below instead take six separate
// whole-number components and pack nothing.
P(TypeColourMix) { USE; ParticleType_ColourMix(a.Int(0), a.ColourWord(1), a.ColourWord(2)); }
P(TypeColourRGB) { USE; ParticleType_ColourRGB(a.Int(0), a.Int(1), a.Int(2), a.Int(3), a.Int(4), a.Int(5), a.Int(6)); }
P(TypeColourHSV) { USE; ParticleType_ColourHSV(a.Int(0), a.Int(1), a.Int(2), a.Int(3), a.Int(4), a.Int(5), a.Int(6)); }
P(TypeColour1) { USE; ParticleType_Colour1(a.Int(0), a.ColourWord(1)); }
P(TypeColour2) { USE; ParticleType_Colour2(a.Int(0), a.ColourWord(1), a.ColourWord(2)); }
// Serves four script names: the two spellings of the numbered form and the two of the plain one. A
// change here reaches all of them.
P(TypeColour3) { USE; ParticleType_Colour3(a.Int(0), a.ColourWord(1), a.ColourWord(2), a.ColourWord(3)); }
P(TypeAlpha1) { USE; ParticleType_Alpha1(a.Int(0), a.F(1)); }
P(TypeAlpha2) { USE; ParticleType_Alpha2(a.Int(0), a.F(1), a.F(2)); }
// Also stands behind the plain alpha name, which therefore needs all three alpha values.
P(TypeAlpha3) { USE; ParticleType_Alpha3(a.Int(0), a.F(1), a.F(2), a.F(3)); }
P(TypeBlend) { USE; ParticleType_Blend(a.Int(0), a.Flag(1)); }

P(SystemCreate) { USE; Result_SetReal(result, ParticleSystem_Create()); }
P(SystemDestroy) { USE; ParticleSystem_Destroy(a.Int(0)); }
P(SystemExists) { USE; Result_SetReal(result, ParticleSystem_Exists(a.Int(0)) ? 1 : 0); }
P(SystemClear) { USE; ParticleSystem_Clear(a.Int(0)); }
P(SystemDrawOrder) { USE; ParticleSystem_DrawOrder(a.Int(0), a.Flag(1)); }
// Depth is passed as a float, so fractional depths survive.
P(SystemDepth) { USE; ParticleSystem_Depth(a.Int(0), a.F(1)); }
P(SystemPosition) { USE; ParticleSystem_Position(a.Int(0), a.F(1), a.F(2)); }
P(SystemAutoUpdate) { USE; ParticleSystem_AutomaticUpdate(a.Int(0), a.Flag(1)); }
P(SystemAutoDraw) { USE; ParticleSystem_AutomaticDraw(a.Int(0), a.Flag(1)); }
P(SystemUpdate) { USE; ParticleSystem_Update(a.Int(0)); }
P(SystemDrawIt) { USE; ParticleSystem_Draw(a.Int(0)); }
P(ParticlesCreate) { USE; ParticleSystem_ParticlesCreate(a.Int(0), a.F(1), a.F(2), a.Int(3), a.Int(4)); }
// The colour stands at index 4, between two rounded integers, and is passed unsigned here, where
// the type routines use the signed word.
P(ParticlesCreateColour) {
  USE;
  ParticleSystem_ParticlesCreateColour(a.Int(0), a.F(1), a.F(2), a.Int(3), a.Colour(4), a.Int(5));
}
P(ParticlesClear) { USE; ParticleSystem_ClearParticles(a.Int(0)); }
P(ParticlesCount) { USE; Result_SetReal(result, ParticleSystem_ParticleCount(a.Int(0))); }

// The first argument is the id of the owning system, and the answer is the emitter's own id. Later
// calls on one emitter need both, system first; only the call that destroys all emitters gets by
// with the system alone. Attractors, destroyers, deflectors and changers follow the same pattern.
P(EmitterCreate) { USE; Result_SetReal(result, ParticleEmitter_Create(a.Int(0))); }
P(EmitterDestroy) { USE; ParticleEmitter_Destroy(a.Int(0), a.Int(1)); }
P(EmitterDestroyAll) { USE; ParticleEmitter_DestroyAll(a.Int(0)); }
P(EmitterExists) { USE; Result_SetReal(result, ParticleEmitter_Exists(a.Int(0), a.Int(1)) ? 1 : 0); }
P(EmitterClear) { USE; ParticleEmitter_Clear(a.Int(0), a.Int(1)); }
// Four float bounds come first, then two rounded selectors at indexes 6 and 7; the table's count
// of 8 has to cover the last of them.
P(EmitterRegion) {
  USE;
  ParticleEmitter_Region(a.Int(0), a.Int(1), a.F(2), a.F(3), a.F(4), a.F(5), a.Int(6), a.Int(7));
}
P(EmitterBurst) { USE; ParticleEmitter_Burst(a.Int(0), a.Int(1), a.Int(2), a.Int(3)); }
P(EmitterStream) { USE; ParticleEmitter_Stream(a.Int(0), a.Int(1), a.Int(2), a.Int(3)); }

P(AttractorCreate) { USE; Result_SetReal(result, ParticleAttractor_Create(a.Int(0))); }
P(AttractorDestroy) { USE; ParticleAttractor_Destroy(a.Int(0), a.Int(1)); }
P(AttractorDestroyAll) { USE; ParticleAttractor_DestroyAll(a.Int(0)); }
P(AttractorExists) { USE; Result_SetReal(result, ParticleAttractor_Exists(a.Int(0), a.Int(1)) ? 1 : 0); }
P(AttractorClear) { USE; ParticleAttractor_Clear(a.Int(0), a.Int(1)); }
P(AttractorPosition) { USE; ParticleAttractor_Position(a.Int(0), a.Int(1), a.F(2), a.F(3)); }
// Mixed types in one call: two floats, then a rounded integer at index 4 and a switch at index 5.
P(AttractorForce) { USE; ParticleAttractor_Force(a.Int(0), a.Int(1), a.F(2), a.F(3), a.Int(4), a.Flag(5)); }

P(DestroyerCreate) { USE; Result_SetReal(result, ParticleDestroyer_Create(a.Int(0))); }
P(DestroyerDestroy) { USE; ParticleDestroyer_Destroy(a.Int(0), a.Int(1)); }
P(DestroyerDestroyAll) { USE; ParticleDestroyer_DestroyAll(a.Int(0)); }
P(DestroyerExists) { USE; Result_SetReal(result, ParticleDestroyer_Exists(a.Int(0), a.Int(1)) ? 1 : 0); }
P(DestroyerClear) { USE; ParticleDestroyer_Clear(a.Int(0), a.Int(1)); }
P(DestroyerRegion) { USE; ParticleDestroyer_Region(a.Int(0), a.Int(1), a.F(2), a.F(3), a.F(4), a.F(5), a.Int(6)); }

P(DeflectorCreate) { USE; Result_SetReal(result, ParticleDeflector_Create(a.Int(0))); }
P(DeflectorDestroy) { USE; ParticleDeflector_Destroy(a.Int(0), a.Int(1)); }
P(DeflectorDestroyAll) { USE; ParticleDeflector_DestroyAll(a.Int(0)); }
P(DeflectorExists) { USE; Result_SetReal(result, ParticleDeflector_Exists(a.Int(0), a.Int(1)) ? 1 : 0); }
P(DeflectorClear) { USE; ParticleDeflector_Clear(a.Int(0), a.Int(1)); }
P(DeflectorRegion) { USE; ParticleDeflector_Region(a.Int(0), a.Int(1), a.F(2), a.F(3), a.F(4), a.F(5)); }
P(DeflectorKind) { USE; ParticleDeflector_Kind(a.Int(0), a.Int(1), a.Int(2)); }
P(DeflectorFriction) { USE; ParticleDeflector_Friction(a.Int(0), a.Int(1), a.F(2)); }

P(ChangerCreate) { USE; Result_SetReal(result, ParticleChanger_Create(a.Int(0))); }
P(ChangerDestroy) { USE; ParticleChanger_Destroy(a.Int(0), a.Int(1)); }
P(ChangerDestroyAll) { USE; ParticleChanger_DestroyAll(a.Int(0)); }
P(ChangerExists) { USE; Result_SetReal(result, ParticleChanger_Exists(a.Int(0), a.Int(1)) ? 1 : 0); }
P(ChangerClear) { USE; ParticleChanger_Clear(a.Int(0), a.Int(1)); }
P(ChangerRegion) { USE; ParticleChanger_Region(a.Int(0), a.Int(1), a.F(2), a.F(3), a.F(4), a.F(5), a.Int(6)); }
P(ChangerKind) { USE; ParticleChanger_Kind(a.Int(0), a.Int(1), a.Int(2)); }
// Two type ids follow the system and changer ids, all four rounded the same way.
P(ChangerTypes) { USE; ParticleChanger_Types(a.Int(0), a.Int(1), a.Int(2), a.Int(3)); }

// The two creation routines differ only in the leading bool, true for below and false for above;
// keep their argument conversions alike.
P(EffectBelow) { USE; Effect_Create(true, a.Int(0), a.F(1), a.F(2), a.Int(3), a.Colour(4)); }
P(EffectAbove) { USE; Effect_Create(false, a.Int(0), a.F(1), a.F(2), a.Int(3), a.Colour(4)); }
P(EffectClear) { USE; Effect_Clear(); }

#undef P
#undef USE

// The count is written once and used twice, as the number the wrapper checks and as the number
// stored in the entry, so the two cannot disagree. It must exceed the highest index the routine
// reads: TypeColourRGB reads up to 6 and so needs 7.
#define E(name, n, r) {name, Builtin<n, r>, n}
// Since position decides the id, inserting or moving a row renumbers the rows after it. The two
// spellings of colour have rows of their own, and so ids of their own, although they share a
// routine.
const SBuiltinEntry kParticleFunctions[] = {
    E("part_type_create", 0, TypeCreate),
    E("part_type_destroy", 1, TypeDestroy),
    E("part_type_exists", 1, TypeExists),
    E("part_type_clear", 1, TypeClear),
    E("part_type_shape", 2, TypeShape),
    E("part_type_sprite", 5, TypeSprite),
    E("part_type_size", 5, TypeSize),
    E("part_type_scale", 3, TypeScale),
    E("part_type_life", 3, TypeLife),
    E("part_type_step", 3, TypeStep),
    E("part_type_death", 3, TypeDeath),
    E("part_type_speed", 5, TypeSpeed),
    E("part_type_direction", 5, TypeDirection),
    E("part_type_orientation", 6, TypeOrientation),
    E("part_type_gravity", 3, TypeGravity),
    E("part_type_color_mix", 3, TypeColourMix),
    E("part_type_color_rgb", 7, TypeColourRGB),
    E("part_type_color_hsv", 7, TypeColourHSV),
    E("part_type_color1", 2, TypeColour1),
    E("part_type_color2", 3, TypeColour2),
    E("part_type_color3", 4, TypeColour3),
    E("part_type_color", 4, TypeColour3),
    E("part_type_colour_mix", 3, TypeColourMix),
    E("part_type_colour_rgb", 7, TypeColourRGB),
    E("part_type_colour_hsv", 7, TypeColourHSV),
    E("part_type_colour1", 2, TypeColour1),
    E("part_type_colour2", 3, TypeColour2),
    E("part_type_colour3", 4, TypeColour3),
    E("part_type_colour", 4, TypeColour3),
    E("part_type_alpha1", 2, TypeAlpha1),
    E("part_type_alpha2", 3, TypeAlpha2),
    E("part_type_alpha3", 4, TypeAlpha3),
    E("part_type_alpha", 4, TypeAlpha3),
    E("part_type_blend", 2, TypeBlend),
    E("part_system_create", 0, SystemCreate),
    E("part_system_destroy", 1, SystemDestroy),
    E("part_system_exists", 1, SystemExists),
    E("part_system_clear", 1, SystemClear),
    E("part_system_draw_order", 2, SystemDrawOrder),
    E("part_system_depth", 2, SystemDepth),
    E("part_system_position", 3, SystemPosition),
    E("part_system_automatic_update", 2, SystemAutoUpdate),
    E("part_system_automatic_draw", 2, SystemAutoDraw),
    E("part_system_update", 1, SystemUpdate),
    E("part_system_drawit", 1, SystemDrawIt),
    E("part_particles_create", 5, ParticlesCreate),
    E("part_particles_create_color", 6, ParticlesCreateColour),
    E("part_particles_create_colour", 6, ParticlesCreateColour),
    E("part_particles_clear", 1, ParticlesClear),
    E("part_particles_count", 1, ParticlesCount),
    E("part_emitter_create", 1, EmitterCreate),
    E("part_emitter_destroy", 2, EmitterDestroy),
    E("part_emitter_destroy_all", 1, EmitterDestroyAll),
    E("part_emitter_exists", 2, EmitterExists),
    E("part_emitter_clear", 2, EmitterClear),
    E("part_emitter_region", 8, EmitterRegion),
    E("part_emitter_burst", 4, EmitterBurst),
    E("part_emitter_stream", 4, EmitterStream),
    E("part_attractor_create", 1, AttractorCreate),
    E("part_attractor_destroy", 2, AttractorDestroy),
    E("part_attractor_destroy_all", 1, AttractorDestroyAll),
    E("part_attractor_exists", 2, AttractorExists),
    E("part_attractor_clear", 2, AttractorClear),
    E("part_attractor_position", 4, AttractorPosition),
    E("part_attractor_force", 6, AttractorForce),
    E("part_destroyer_create", 1, DestroyerCreate),
    E("part_destroyer_destroy", 2, DestroyerDestroy),
    E("part_destroyer_destroy_all", 1, DestroyerDestroyAll),
    E("part_destroyer_exists", 2, DestroyerExists),
    E("part_destroyer_clear", 2, DestroyerClear),
    E("part_destroyer_region", 7, DestroyerRegion),
    E("part_deflector_create", 1, DeflectorCreate),
    E("part_deflector_destroy", 2, DeflectorDestroy),
    E("part_deflector_destroy_all", 1, DeflectorDestroyAll),
    E("part_deflector_exists", 2, DeflectorExists),
    E("part_deflector_clear", 2, DeflectorClear),
    E("part_deflector_region", 6, DeflectorRegion),
    E("part_deflector_kind", 3, DeflectorKind),
    E("part_deflector_friction", 3, DeflectorFriction),
    E("part_changer_create", 1, ChangerCreate),
    E("part_changer_destroy", 2, ChangerDestroy),
    E("part_changer_destroy_all", 1, ChangerDestroyAll),
    E("part_changer_exists", 2, ChangerExists),
    E("part_changer_clear", 2, ChangerClear),
    E("part_changer_region", 7, ChangerRegion),
    E("part_changer_kind", 3, ChangerKind),
    E("part_changer_types", 4, ChangerTypes),
    E("effect_create_below", 5, EffectBelow),
    E("effect_create_above", 5, EffectAbove),
    E("effect_clear", 0, EffectClear),
};
#undef E
}  // namespace

// The one function here with external linkage; everything above is reached through the table it
// registers. The table and its name strings are static, so they outlive this call.
STARTUP_CODE void InitParticleFunctions() {
  Builtin_AddAll(kParticleFunctions);
}
