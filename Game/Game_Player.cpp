/*
 * Drives the player from the keyboard and manages the marbles attached to it. Each step derives
 * the acceleration from the number of attached marbles, turns keys into flags and flags into
 * speed, bounces, moves, then releases the marbles if space is down and brings the shadow along.
 * attachedMarbles links the parts: collisions raise it, here and in the marble's own event, the
 * step turns it into a weaker acceleration, and space sets it to 0. The player's end brings up the
 * retry button.
 */
#include "Game/Game_Player.h"

#include "Files/Function/Function_Instance.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Function/Function_Math.h"
#include "Files/Instance/Instance_With.h"
#include "Game/Game_Binding.h"
#include "Game/Game_MarbleShadow.h"
#include "Game/Game_Marble.h"
#include "Game/Game_Value.h"

namespace {

void SetFlag(CInstance* self, int32_t slot, double v) { Game_AssignReal(Game_Slot(self, slot), v); }

bool Key(int32_t a, int32_t b) { return Keyboard_Check(a) || Keyboard_Check(b); }

bool JoystickIs(CInstance* self, int32_t k) {
  ScriptValue e = Game_Undefined();
  bool ok = Game_ArrayRead(&e, Game_Slot(self, SLOT_joystickArr), k) && Game_EqNum(&e, 1);
  Game_Release(&e);
  return ok;
}

// With a player instance: its x or y minus the player's.
void OffsetFromPlayer(CInstance* marble, EGameVar axis, int32_t slot) {
  ScriptValue mine = Game_Undefined(), player = Game_Undefined(), diff = Game_Undefined();
  Game_GetVar(marble, axis, &mine);
  Game_GetVarOn(OBJ_player, axis, &player);
  Value_SubAssign(&diff, &mine, &player);
  Game_Assign(Game_Slot(marble, slot), &diff);
  Game_Release(&mine);
  Game_Release(&player);
  Game_Release(&diff);
}

}  // namespace

ScriptValue* lcl_Script_PlayerInput(CInstance* self, CInstance* other, ScriptValue* result, int32_t, ScriptValue**) {
  // The flags are cleared first, as the key tests below only set them; a key let go would
  // otherwise stay active.
  SetFlag(self, SLOT_left_active, 0);
  SetFlag(self, SLOT_up_active, 0);
  SetFlag(self, SLOT_right_active, 0);
  SetFlag(self, SLOT_down_active, 0);
  SetFlag(self, SLOT_space_active, 0);
  ScriptValue zero = Game_Real(0);
  for (int32_t k = 0; k < 4; ++k) Game_ArrayWrite(Game_Slot(self, SLOT_joystickArr), k, &zero);

  // 37 to 40 are the arrow keys; 65, 87, 68 and 83 are A, W, D and S. Left wins over right and up
  // over down when both are held, but one direction of each pair can act together for a diagonal.
  if (Key(37, 65) || JoystickIs(self, 0))
    SetFlag(self, SLOT_left_active, 1);
  else if (Key(39, 68) || JoystickIs(self, 1))
    SetFlag(self, SLOT_right_active, 1);
  if (Key(38, 87) || JoystickIs(self, 2))
    SetFlag(self, SLOT_up_active, 1);
  else if (Key(40, 83) || JoystickIs(self, 3))
    SetFlag(self, SLOT_down_active, 1);
  if (Keyboard_Check(32)) SetFlag(self, SLOT_space_active, 1);

  if (Direct_InstanceExists(self, other, OBJ_player)) {
    ScriptValue* sx = Game_Slot(self, SLOT_speedX);
    ScriptValue* sy = Game_Slot(self, SLOT_speedY);
    ScriptValue* max = Game_Slot(self, SLOT_maxSpeed);
    ScriptValue* acc = Game_Slot(self, SLOT_accelerationFactor);
    // The limit is tested before the change, so the speed can pass it by less than one step: with
    // a maximum of 10 and a step of 0.3, 9.9 becomes 10.2. With no key held nothing here slows the
    // player, who drifts on.
    if (Game_True(Game_Slot(self, SLOT_left_active)) && Game_GtNum(sx, -max->real)) Game_SubValue(sx, acc);
    if (Game_True(Game_Slot(self, SLOT_up_active)) && Game_GtNum(sy, -max->real)) Game_SubValue(sy, acc);
    if (Game_True(Game_Slot(self, SLOT_right_active)) && Game_LtNum(sx, max->real)) Game_AddValue(sx, acc);
    if (Game_True(Game_Slot(self, SLOT_down_active)) && Game_LtNum(sy, max->real)) Game_AddValue(sy, acc);
  }
  return result;
}

ScriptValue* lcl_Script_releaseAllMarbles(CInstance* self, CInstance* other, ScriptValue* result, int32_t,
                                          ScriptValue** args) {
  Game_Assign(Game_Slot(self, SLOT_doRelease), args[0]);
  // Clears the flag on every marble, attached or not. Those let go keep the speed they last copied
  // from the player and so fly on. The count in attachedMarbles is reset by the player's step, not
  // here.
  if (Game_EqNum(Game_Slot(self, SLOT_doRelease), 1)) {
    SWithIterator it;
    if (WithIterator_Begin(&it, &self, &other, OBJ_marble) > 0) {
      do {
        Game_AssignReal(Game_Slot(self, SLOT_isAttached), 0);
      } while (WithIterator_Next(&it, &self, &other));
    }
    WithIterator_End(&it, &self, &other);
  }
  return result;
}

void lcl_Object_player_Create_0(CInstance* self, CInstance* other) {
  Game_AssignReal(Game_Slot(self, SLOT_speedX), 0);
  Game_AssignReal(Game_Slot(self, SLOT_speedY), 0);
  Game_AssignReal(Game_Slot(self, SLOT_accelerationFactorBase), 0.3);
  // Holds only until the first step, which sets it from accelerationFactorBase.
  Game_AssignReal(Game_Slot(self, SLOT_accelerationFactor), 0.1);
  Game_AssignReal(Game_Slot(self, SLOT_attachedMarbles), 0);
  Game_AssignReal(Game_Slot(self, SLOT_slowDownFactor), 100);
  Game_AssignReal(Game_Slot(self, SLOT_maxSpeed), 10);
  float x = float(Game_GetReal(self, GV_x)), y = float(Game_GetReal(self, GV_y));
  Game_AssignReal(Game_Slot(self, SLOT_shad), Direct_InstanceCreate(x, y, OBJ_marbleShadow));
  ScriptValue sprite = Game_Undefined();
  Game_GetVar(self, GV_sprite_index, &sprite);
  SWithIterator it;
  if (WithIterator_Begin(&it, &self, &other, Game_Target(Game_Slot(self, SLOT_shad))) > 0) {
    do {
      Game_SetVar(self, GV_sprite_index, &sprite);
    } while (WithIterator_Next(&it, &self, &other));
  }
  WithIterator_End(&it, &self, &other);
  Game_Release(&sprite);
}

void lcl_Object_player_Destroy_0(CInstance* self, CInstance* other) {
  MarbleShadow_DestroyWithOwner(self, other);
  for (int k = 0; k < 10; ++k) {
    ScriptValue sizes[3] = {Game_Real(0), Game_Real(1), Game_Real(2)};
    ScriptValue* sizePointers[3] = {&sizes[0], &sizes[1], &sizes[2]};
    ScriptValue size = Game_Undefined();
    Math_Choose(&size, 3, sizePointers);
    // Red is drawn anew for each of the ten bursts, so their colours vary.
    double colour = Game_CallReals(GF_make_colour_rgb, self, other, {Math_RandomRange(200, 255), 232, 11});
    Game_CallReals(GF_effect_create_above, self, other,
                   {3, Game_GetReal(self, GV_x), Game_GetReal(self, GV_y), size.real, colour});
    Game_Release(&size);
  }
  double w = Game_GetReal(self, GV_room_width), h = Game_GetReal(self, GV_room_height);
  Direct_InstanceCreate(float(w * 0.5), float(h * 0.5), OBJ_retryButton);
  Game_CallReals(GF_audio_play_sound, self, other, {SND_largeexplosion, 0, 0});
}

void lcl_Object_player_Step_0(CInstance* self, CInstance* other) {
  // Starting from the base each time keeps the slowdown from adding up over the steps. The result
  // is (0.3 * 100 - marbles) / 100, so 5 marbles give 0.25 and none give 0.3.
  Game_Assign(Game_Slot(self, SLOT_accelerationFactor), Game_Slot(self, SLOT_accelerationFactorBase));
  if (Game_GtNum(Game_Slot(self, SLOT_attachedMarbles), 0)) {
    ScriptValue a = Game_Undefined(), b = Game_Undefined(), c = Game_Undefined();
    Value_MulAssign(&a, Game_Slot(self, SLOT_accelerationFactor), Game_Slot(self, SLOT_slowDownFactor));
    Value_SubAssign(&b, &a, Game_Slot(self, SLOT_attachedMarbles));
    Value_DivAssign(&c, &b, Game_Slot(self, SLOT_slowDownFactor));
    Game_Assign(Game_Slot(self, SLOT_accelerationFactor), &c);
    Game_Release(&a);
    Game_Release(&b);
    Game_Release(&c);
  }
  Game_RunScript(lcl_Script_PlayerInput, self, other, 0, nullptr);
  // Space drops the count here and frees the marbles further down. The two belong together, or the
  // player would stay slowed by marbles it no longer carries.
  if (Game_EqNum(Game_Slot(self, SLOT_space_active), 1)) Game_AssignReal(Game_Slot(self, SLOT_attachedMarbles), 0);
  // The zero keeps the player's isAttached clear, so a bounce turns the speed of the player
  // itself.
  ScriptValue zero = Game_Real(0);
  Game_RunScript(lcl_Script_bounceAtWalls, self, other, 1, &zero);
  Game_SetReal(self, GV_x, Game_GetReal(self, GV_x) + Game_Slot(self, SLOT_speedX)->real);
  Game_SetReal(self, GV_y, Game_GetReal(self, GV_y) + Game_Slot(self, SLOT_speedY)->real);
  ScriptValue release = Game_Undefined();
  Game_Assign(&release, Game_Slot(self, SLOT_space_active));
  Game_RunScript(lcl_Script_releaseAllMarbles, self, other, 1, &release);
  Game_Release(&release);
  MarbleShadow_FollowOwner(self, other);
}

void lcl_Object_player_Collision_2(CInstance* self, CInstance*) { Direct_InstanceDestroy(self); }

void lcl_Object_player_Collision_1(CInstance* self, CInstance* other) {
  // While space is held a marble bounces off instead of attaching; otherwise those just released,
  // still touching the player, would be caught again at once.
  if (Game_EqNum(Game_Slot(self, SLOT_space_active), 1)) {
    SWithIterator it;
    if (WithIterator_Begin(&it, &self, &other, -2) > 0) {
      do {
        Game_RunScript(lcl_Script_bounceOff, self, other, 0, nullptr);
      } while (WithIterator_Next(&it, &self, &other));
    }
    WithIterator_End(&it, &self, &other);
    return;
  }
  // The touch of an attached marble is ignored, since it can recur at each step and would raise
  // the count again.
  if (!Game_EqNum(Game_Slot(other, SLOT_isAttached), 0)) return;
  Game_Slot(self, SLOT_attachedMarbles)->real += 1;
  SWithIterator it;
  if (WithIterator_Begin(&it, &self, &other, -2) > 0) {
    do {
      Game_CallReals(GF_audio_play_sound, self, other, {SND_blip, 0, 0});
      // self is the marble here. The offset is taken at the moment of contact, and the marble's
      // step holds it at that distance from then on.
      Game_AssignReal(Game_Slot(self, SLOT_isAttached), 1);
      OffsetFromPlayer(self, GV_x, SLOT_distToPlayerX);
      OffsetFromPlayer(self, GV_y, SLOT_distToPlayerY);
    } while (WithIterator_Next(&it, &self, &other));
  }
  WithIterator_End(&it, &self, &other);
}
