/*
 * Runs the enemy through its events. On creation it spawns a shadow and starts a hum on an audio
 * emitter whose handle sits in a global, where the step and destroy events find it. Each step
 * bounces the enemy at the walls, steers its two speeds toward the player or the title screen's
 * marble, moves it, and only then moves the emitter, so that the sound comes from the new place.
 * Touching an attached marble destroys the player.
 */
#include "Game/Game_Enemy.h"

#include "Files/Function/Function_Instance.h"
#include "Files/Function/Function_Math.h"
#include "Files/Graphics/Graphics_DrawDirect.h"
#include "Files/Instance/Instance_With.h"
#include "Game/Game_Binding.h"
#include "Game/Game_Marble.h"
#include "Game/Game_Value.h"

namespace {

// One axis of the steering toward the target; the target's coordinate is read anew for each test.
void Steer(CInstance* self, int32_t target, EGameVar axis, int32_t speedSlot) {
  // Adds one acceleration step toward a higher target coordinate and subtracts one toward a lower;
  // with equal coordinates the speed stays. The limit is tested before the change, so the speed
  // can end less than one step beyond it: with a maximum of 3 and a step of 0.05, 2.98 becomes
  // 3.03.
  ScriptValue mine = Game_Undefined(), theirs = Game_Undefined();
  ScriptValue* speed = Game_Slot(self, speedSlot);
  ScriptValue* max = Game_Slot(self, SLOT_maxSpeed);
  ScriptValue* acc = Game_Slot(self, SLOT_accelerationFactor);
  Game_GetVar(self, axis, &mine);
  Game_GetVarOn(target, axis, &theirs);
  if (Game_LtVal(&mine, &theirs) && Game_LtVal(speed, max)) {
    Game_AddValue(speed, acc);
  } else {
    Game_Release(&theirs);
    theirs = Game_Undefined();
    Game_GetVarOn(target, axis, &theirs);
    if (Game_GtVal(&mine, &theirs) && Game_GtNum(speed, -max->real)) Game_SubValue(speed, acc);
  }
  Game_Release(&mine);
  Game_Release(&theirs);
}

}  // namespace

void lcl_Object_enemy_Create_0(CInstance* self, CInstance* other) {
  Game_AssignReal(Game_Slot(self, SLOT_speedX), 0);
  Game_AssignReal(Game_Slot(self, SLOT_speedY), 0);
  Game_AssignReal(Game_Slot(self, SLOT_accelerationFactor), 0.05);
  Game_AssignReal(Game_Slot(self, SLOT_maxSpeed), 3);
  Direct_InstanceCreate(float(Game_GetReal(self, GV_x)), float(Game_GetReal(self, GV_y)), OBJ_enemyShadow);
  ScriptValue emitter = Game_Real(0);
  Game_Call(GF_audio_emitter_create, self, other, &emitter, 0, nullptr);
  Game_Assign(Game_Global(GG_s_emit), &emitter);
  Game_Release(&emitter);
  // The arguments are emitter, sound, loop and priority, so the hum repeats rather than playing
  // once.
  ScriptValue args[4] = {Game_Undefined(), Game_Real(SND_enemyHumm), Game_Real(1), Game_Real(1)};
  Game_Assign(&args[0], Game_Global(GG_s_emit));
  ScriptValue* pointers[4] = {&args[0], &args[1], &args[2], &args[3]};
  ScriptValue r = Game_Real(0);
  Game_Call(GF_audio_play_sound_on, self, other, &r, 4, pointers);
  Game_Release(&args[0]);
  Game_Release(&r);
}

void lcl_Object_enemy_Destroy_0(CInstance* self, CInstance* other) {
  Game_CallReals(GF_audio_emitter_free, self, other, {Game_Global(GG_s_emit)->real});
  SWithIterator it;
  // Inside the loop self is the shadow. WithIterator_End puts the enemy back, which the effects
  // below need for their position.
  if (WithIterator_Begin(&it, &self, &other, OBJ_enemyShadow) > 0) {
    do {
      Direct_InstanceDestroy(self);
    } while (WithIterator_Next(&it, &self, &other));
  }
  WithIterator_End(&it, &self, &other);
  for (int k = 0; k < 10; ++k) {
    ScriptValue sizes[3] = {Game_Real(0), Game_Real(1), Game_Real(2)};
    ScriptValue* sizePointers[3] = {&sizes[0], &sizes[1], &sizes[2]};
    ScriptValue size = Game_Undefined();
    Math_Choose(&size, 3, sizePointers);
    double colour = Game_CallReals(GF_make_colour_rgb, self, other, {255, 255, 230});
    Game_CallReals(GF_effect_create_above, self, other,
                   {3, Game_GetReal(self, GV_x), Game_GetReal(self, GV_y), size.real, colour});
    Game_Release(&size);
  }
  Game_CallReals(GF_audio_play_sound, self, other, {SND_tolvaplode, 0, 0});
}

void lcl_Object_enemy_Step_0(CInstance* self, CInstance* other) {
  // The script stores this zero in the enemy's isAttached, so a bounce reverses the enemy's own
  // speed and not the player's.
  ScriptValue zero = Game_Real(0);
  Game_RunScript(lcl_Script_bounceAtWalls, self, other, 1, &zero);
  // -4 is GameMaker's noone: with neither a player nor the title showing, the enemy is not steered
  // and drifts on at its last speed.
  int32_t target = -4;
  if (Direct_InstanceExists(self, other, OBJ_player)) {
    target = OBJ_player;
  } else if (Game_EqNum(Game_Global(GG_showTitle), 1)) {
    Game_Assign(Game_Slot(self, SLOT_marb), Game_Global(GG_attractMarb));
    target = Game_Target(Game_Slot(self, SLOT_marb));
  }
  if (target != -4) {
    Steer(self, target, GV_x, SLOT_speedX);
    Steer(self, target, GV_y, SLOT_speedY);
  }
  double x = Game_GetReal(self, GV_x) + Game_Slot(self, SLOT_speedX)->real;
  Game_SetReal(self, GV_x, x);
  double y = Game_GetReal(self, GV_y) + Game_Slot(self, SLOT_speedY)->real;
  Game_SetReal(self, GV_y, y);
  // Emitter and listener both get the height 1, so only their distance in the plane affects the
  // hum.
  Game_CallReals(GF_audio_emitter_position, self, other,
                 {Game_Global(GG_s_emit)->real, Game_GetReal(self, GV_x), Game_GetReal(self, GV_y), 1});
  if (Direct_InstanceExists(self, other, OBJ_player)) {
    ScriptValue px = Game_Undefined(), py = Game_Undefined();
    Game_GetVarOn(OBJ_player, GV_x, &px);
    Game_GetVarOn(OBJ_player, GV_y, &py);
    Game_CallReals(GF_audio_listener_position, self, other, {px.real, py.real, 1});
    Game_Release(&px);
    Game_Release(&py);
    // The largest of both speeds and their negatives is the greater absolute speed. Speeds of -2
    // and 1 give 2, and the pitch becomes 2 / 100 + 1 = 1.02.
    double sx = Game_Slot(self, SLOT_speedX)->real, sy = Game_Slot(self, SLOT_speedY)->real;
    ScriptValue m = Game_Real(0);
    ScriptValue args[4] = {Game_Undefined(), Game_Undefined(), Game_Real(-sx), Game_Real(-sy)};
    Game_Assign(&args[0], Game_Slot(self, SLOT_speedX));
    Game_Assign(&args[1], Game_Slot(self, SLOT_speedY));
    ScriptValue* pointers[4] = {&args[0], &args[1], &args[2], &args[3]};
    Game_Call(GF_max, self, other, &m, 4, pointers);
    Game_Assign(Game_Slot(self, SLOT_currentMaxSpeed), &m);
    for (ScriptValue& a : args) Game_Release(&a);
    Game_Release(&m);
    Game_CallReals(GF_audio_emitter_pitch, self, other,
                   {Game_Global(GG_s_emit)->real, Game_Slot(self, SLOT_currentMaxSpeed)->real / 100 + 1});
  }
}

void lcl_Object_enemy_Collision_1(CInstance* self, CInstance* other) {
  // Here other is the marble: a free one has no effect, but an attached one counts as part of the
  // player, who is destroyed.
  if (!Game_EqNum(Game_Slot(other, SLOT_isAttached), 1)) return;
  SWithIterator it;
  if (WithIterator_Begin(&it, &self, &other, OBJ_player) > 0) {
    do {
      Direct_InstanceDestroy(self);
    } while (WithIterator_Next(&it, &self, &other));
  }
  WithIterator_End(&it, &self, &other);
}

void lcl_Object_enemy_Draw_0(CInstance* self, CInstance*) {
  DrawDirect_SpriteExt(self, Value_TruncInt32(Game_GetReal(self, GV_sprite_index)), -1,
                       float(Game_GetReal(self, GV_x)), float(Game_GetReal(self, GV_y)), 1, 1, 0, 65535, 1);
}
