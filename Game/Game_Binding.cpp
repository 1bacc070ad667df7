/*
 * Carries the game routines' variable reads, variable writes and built-in calls to the engine. Two
 * tables pair each name with an id, and the helpers look the id up at every use, so the ids must
 * be filled in before the first access. Instance slots and compiled globals bypass the names and
 * go by number. Values fetched into temporaries here are released once their number has been read.
 */
#include "Game/Game_Binding.h"

#include "Files/Code/Code_VM.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Variable/Variable_Access.h"
#include "Game/Game_Value.h"

// The order must match EGameVar, because the helpers index this table by enum value: GV_speedX is
// 6 and entry 6 is "speedX". The array size rejects an extra entry but not two swapped ones.
SRefEntry g_GameVariableRefs[GV_Count + 1] = {
    {"left_active", 0}, {"up_active", 0}, {"right_active", 0}, {"down_active", 0}, {"space_active", 0},
    {"joystickArr", 0}, {"speedX", 0}, {"maxSpeed", 0}, {"accelerationFactor", 0}, {"speedY", 0},
    {"isAttached", 0}, {"x", 0}, {"room_width", 0}, {"y", 0}, {"room_height", 0}, {"doRelease", 0},
    {"distObj", 0}, {"ctr", 0}, {"i", 0}, {"backgroundTurnCounter", 0}, {"background_hspeed", 0},
    {"background_vspeed", 0}, {"accelerationFactorBase", 0}, {"attachedMarbles", 0}, {"slowDownFactor", 0},
    {"shad", 0}, {"sprite_index", 0}, {"distToPlayerX", 0}, {"distToPlayerY", 0}, {"marbleSprites", 0},
    {"image_xscale", 0}, {"image_yscale", 0}, {"message", 0}, {"s_emit", 0}, {"showTitle", 0},
    {"attractMarb", 0}, {"marb", 0}, {"currentMaxSpeed", 0}, {"distToCenterX", 0}, {"distToCenterY", 0},
    {"Sname", 0}, {"particle1", 0}, {"emitter1", 0}, {"scaleAmount", 0}, {"scaleFactor", 0},
    {"wobbleAmount", 0}, {"image_alpha", 0}, {"level", 0}, {"instance_count", 0}, {"sprite_width", 0},
    {nullptr, 0}};

// Same rule with EGameFunc: GF_round is 5, and entry 5 must be "round". The null name closes the
// table.
SRefEntry g_GameFunctionRefs[GF_Count + 1] = {
    {"distance_to_point", 0}, {"audio_is_playing", 0}, {"audio_play_sound", 0}, {"effect_create_above", 0},
    {"make_colour_rgb", 0}, {"round", 0}, {"string", 0}, {"show_error", 0}, {"audio_emitter_create", 0},
    {"audio_play_sound_on", 0}, {"audio_emitter_free", 0}, {"audio_emitter_position", 0},
    {"audio_listener_position", 0}, {"max", 0}, {"audio_emitter_pitch", 0}, {"part_system_create", 0},
    {"part_type_create", 0}, {"part_type_shape", 0}, {"part_type_size", 0}, {"part_type_scale", 0},
    {"part_type_color3", 0}, {"part_type_alpha3", 0}, {"part_type_speed", 0}, {"part_type_direction", 0},
    {"part_type_gravity", 0}, {"part_type_orientation", 0}, {"part_type_blend", 0}, {"part_type_life", 0},
    {"part_emitter_create", 0}, {"part_system_clear", 0}, {"effect_create_below", 0}, {"part_emitter_region", 0},
    {"part_emitter_stream", 0}, {"room_restart", 0}, {"draw_text", 0}, {"url_open", 0},
    {"part_system_destroy", 0}, {nullptr, 0}};

ScriptValue* Game_Global(int32_t g) {
  ScriptValue* globals = Form_State().globals;
  static ScriptValue spare;  // no globals array (never the case once the game is loaded)
  // With four globals, 0 to 3 reach the array and 4 gets the spare, which is set back to real 0 on
  // each such call, so nothing written there lasts.
  if (globals == nullptr || g < 0 || g >= Form_State().globalCount) {
    spare = Game_Real(0);
    return &spare;
  }
  return &globals[g];
}

namespace {
// The background speeds are addressed as arrays, at element 0; the other variables are passed as
// having no index.
int32_t IndexOf(EGameVar v) {
  return v == GV_background_hspeed || v == GV_background_vspeed ? 0 : ARRAY_NO_INDEX;
}
}  // namespace

void Game_GetVar(CInstance* inst, EGameVar v, ScriptValue* out) {
  Variable_GetValue(inst, g_GameVariableRefs[v].id, IndexOf(v), out);
}

double Game_GetReal(CInstance* inst, EGameVar v) {
  ScriptValue t = Game_Undefined();
  Game_GetVar(inst, v, &t);
  // Anything but a real reads as 0. The number is copied out before the release.
  double d = t.Kind() == VALUE_REAL ? t.real : 0;
  Game_Release(&t);
  return d;
}

void Game_SetVar(CInstance* inst, EGameVar v, const ScriptValue* value) {
  Variable_SetValue(inst, g_GameVariableRefs[v].id, IndexOf(v), value);
}

void Game_SetReal(CInstance* inst, EGameVar v, double d) {
  ScriptValue t = Game_Real(d);
  Game_SetVar(inst, v, &t);
}

bool Game_GetVarOn(int32_t target, EGameVar v, ScriptValue* out) {
  return Variable_GetOnTarget(target, g_GameVariableRefs[v].id, IndexOf(v), out);
}

bool Game_GetSlotOn(int32_t target, int32_t slot, ScriptValue* out) {
  return Variable_GetSlotOnTarget(target, slot, ARRAY_NO_INDEX, out);
}

void Game_SetSlotOn(int32_t target, int32_t slot, const ScriptValue* value) {
  Variable_SetSlotOnTarget(target, slot, ARRAY_NO_INDEX, value);
}

// On the early return the result is handed back untouched, so callers must initialise it first. Id
// 0 counts as valid.
ScriptValue* Game_Call(EGameFunc f, CInstance* self, CInstance* other, ScriptValue* result, int32_t argc,
                       ScriptValue** args) {
  int32_t id = g_GameFunctionRefs[f].id;
  // A name the engine does not have resolves to -1: that call does nothing.
  if (id < 0) return result;
  return Builtin_CallByIndex(id, self, other, result, argc, args);
}

double Game_CallReals(EGameFunc f, CInstance* self, CInstance* other, std::initializer_list<double> args) {
  ScriptValue values[16];
  ScriptValue* pointers[16];
  int32_t n = 0;
  for (double d : args) {
    // A seventeenth argument is dropped to stay inside the two arrays.
    if (n == 16) break;
    values[n] = Game_Real(d);
    pointers[n] = &values[n];
    ++n;
  }
  ScriptValue result = Game_Real(0);
  Game_Call(f, self, other, &result, n, pointers);
  double answer = result.Kind() == VALUE_REAL ? result.real : 0;
  Game_Release(&result);
  return answer;
}

// Only the result is released here; the arguments stay the caller's to release. Arguments past the
// sixteenth are not passed.
void Game_RunScript(GameScript script, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
  ScriptValue* pointers[16];
  if (argc > 16) argc = 16;
  for (int32_t k = 0; k < argc; ++k) pointers[k] = &args[k];
  ScriptValue result = Game_Real(0);
  script(self, other, &result, argc, pointers);
  Game_Release(&result);
}
