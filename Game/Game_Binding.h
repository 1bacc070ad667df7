// How Tolva's routines reach the engine: the variable and function reference
// tables (ids written by the asset reader), the instance slots, the compiled
// globals and small call helpers over the engine's entries.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "Files/Code/Code_Compiled.h"
#include "Files/Code/Code_Value.h"

class CInstance;

// Reference-table positions, in table order.
enum EGameVar {
  GV_left_active, GV_up_active, GV_right_active, GV_down_active, GV_space_active, GV_joystickArr, GV_speedX,
  GV_maxSpeed, GV_accelerationFactor, GV_speedY, GV_isAttached, GV_x, GV_room_width, GV_y, GV_room_height,
  GV_doRelease, GV_distObj, GV_ctr, GV_i, GV_backgroundTurnCounter, GV_background_hspeed, GV_background_vspeed,
  GV_accelerationFactorBase, GV_attachedMarbles, GV_slowDownFactor, GV_shad, GV_sprite_index, GV_distToPlayerX,
  GV_distToPlayerY, GV_marbleSprites, GV_image_xscale, GV_image_yscale, GV_message, GV_s_emit, GV_showTitle,
  GV_attractMarb, GV_marb, GV_currentMaxSpeed, GV_distToCenterX, GV_distToCenterY, GV_Sname, GV_particle1,
  GV_emitter1, GV_scaleAmount, GV_scaleFactor, GV_wobbleAmount, GV_image_alpha, GV_level, GV_instance_count,
  GV_sprite_width, GV_Count
};
enum EGameFunc {
  GF_distance_to_point, GF_audio_is_playing, GF_audio_play_sound, GF_effect_create_above, GF_make_colour_rgb,
  GF_round, GF_string, GF_show_error, GF_audio_emitter_create, GF_audio_play_sound_on, GF_audio_emitter_free,
  GF_audio_emitter_position, GF_audio_listener_position, GF_max, GF_audio_emitter_pitch, GF_part_system_create,
  GF_part_type_create, GF_part_type_shape, GF_part_type_size, GF_part_type_scale, GF_part_type_color3,
  GF_part_type_alpha3, GF_part_type_speed, GF_part_type_direction, GF_part_type_gravity, GF_part_type_orientation,
  GF_part_type_blend, GF_part_type_life, GF_part_emitter_create, GF_part_system_clear, GF_effect_create_below,
  GF_part_emitter_region, GF_part_emitter_stream, GF_room_restart, GF_draw_text, GF_url_open,
  GF_part_system_destroy, GF_Count
};

// Instance slots.
enum EGameSlot {
  SLOT_left_active = 0, SLOT_up_active = 1, SLOT_right_active = 2, SLOT_down_active = 3, SLOT_space_active = 4,
  SLOT_joystickArr = 5, SLOT_speedX = 6, SLOT_maxSpeed = 7, SLOT_accelerationFactor = 8, SLOT_speedY = 9,
  SLOT_isAttached = 10, SLOT_doRelease = 11, SLOT_distObj = 12, SLOT_ctr = 13, SLOT_i = 14,
  SLOT_backgroundTurnCounter = 15, SLOT_accelerationFactorBase = 16, SLOT_attachedMarbles = 17,
  SLOT_slowDownFactor = 18, SLOT_shad = 19, SLOT_distToPlayerX = 20, SLOT_distToPlayerY = 21,
  SLOT_marbleSprites = 22, SLOT_message = 23, SLOT_marb = 24, SLOT_currentMaxSpeed = 25,
  SLOT_distToCenterX = 26, SLOT_particle1 = 26, SLOT_distToCenterY = 27, SLOT_emitter1 = 27,
  SLOT_scaleAmount = 30, SLOT_scaleFactor = 31, SLOT_wobbleAmount = 32, SLOT_level = 33, SLOT_Count = 34
};

// Compiled globals.
enum EGameGlobal { GG_s_emit = 0, GG_showTitle = 1, GG_attractMarb = 2, GG_Sname = 3, GG_Count = 4 };

// Resource indices of the asset file.
enum EGameObject {
  OBJ_player = 0, OBJ_marble = 1, OBJ_enemy = 2, OBJ_marbleShadow = 3, OBJ_enemyShadow = 4, OBJ_retryButton = 5,
  OBJ_nextLevelButton = 6, OBJ_startButton = 7, OBJ_gameController = 8, OBJ_titleScreen = 9, OBJ_Count = 10
};
enum EGameSound { SND_largeexplosion = 0, SND_enemyHumm = 1, SND_blip = 2, SND_bounce = 3, SND_tolvaplode = 4 };

extern SRefEntry g_GameVariableRefs[GV_Count + 1];
extern SRefEntry g_GameFunctionRefs[GF_Count + 1];
extern const SCompiledFunction g_GameCompiledFunctions[];
constexpr int32_t GAME_COMPILED_FUNCTION_COUNT = 51;

// Slot k of an instance's slot array.
inline ScriptValue* Game_Slot(CInstance* inst, int32_t k);
// Global g of the compiled-globals array (read through its holder every time).
ScriptValue* Game_Global(int32_t g);

// Built-in variables of an instance (background speeds take index 0).
void Game_GetVar(CInstance* inst, EGameVar v, ScriptValue* out);
double Game_GetReal(CInstance* inst, EGameVar v);
void Game_SetVar(CInstance* inst, EGameVar v, const ScriptValue* value);
void Game_SetReal(CInstance* inst, EGameVar v, double d);
// A built-in variable of the first active instance of a target; out untouched when none.
bool Game_GetVarOn(int32_t target, EGameVar v, ScriptValue* out);
bool Game_GetSlotOn(int32_t target, int32_t slot, ScriptValue* out);
void Game_SetSlotOn(int32_t target, int32_t slot, const ScriptValue* value);

// A built-in function by its reference entry; the result stays as made when
// the engine has no such function.
ScriptValue* Game_Call(EGameFunc f, CInstance* self, CInstance* other, ScriptValue* result, int32_t argc,
                       ScriptValue** args);
// The same with real arguments; the result is freed and its real answered.
double Game_CallReals(EGameFunc f, CInstance* self, CInstance* other, std::initializer_list<double> args);

// Calls a compiled script directly: a result made as real 0, pointers to the arguments.
typedef ScriptValue* (*GameScript)(CInstance*, CInstance*, ScriptValue*, int32_t, ScriptValue**);
void Game_RunScript(GameScript script, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);

// An id held in a value as an instance target (truncated toward zero).
inline int32_t Game_Target(const ScriptValue* v) { return Value_TruncInt32(v->real); }

#include "Files/Instance/Instance_Class.h"
inline ScriptValue* Game_Slot(CInstance* inst, int32_t k) { return &inst->variableSlots[k]; }
