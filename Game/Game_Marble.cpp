/*
 * Moves the marbles and holds the two bounce scripts. A free marble moves at its own speed; an
 * attached one copies the player's speed and sits at a kept offset from the player, with
 * isAttached choosing between the two. Each step moves the marble, then tests the walls, then
 * brings the shadow along. A collision either attaches the touched marble or bounces it away.
 */
#include "Game/Game_Marble.h"

#include "Files/Function/Function_Instance.h"
#include "Files/Function/Function_Math.h"
#include "Files/Instance/Instance_With.h"
#include "Game/Game_Binding.h"
#include "Game/Game_MarbleShadow.h"
#include "Game/Game_Value.h"

namespace {

// Sprite indices of marbleSprites, element by element.
const int32_t kMarbleSprites[21] = {1, 12, 14, 15, 16, 16, 17, 18, 19, 20, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13};

void Clamp(CInstance* self, int32_t slot) {
  ScriptValue* s = Game_Slot(self, slot);
  ScriptValue* max = Game_Slot(self, SLOT_maxSpeed);
  if (Game_GtVal(s, max)) Game_Assign(s, max);
  if (Game_LtNum(s, -max->real)) Game_AssignReal(s, -max->real);
}

// The reversal of a speed when the caller is past a wall.
void Reverse(CInstance* self, CInstance* other, int32_t slot) {
  // An attached marble takes its speed from the player, so turning its own slot would be undone at
  // the next step; the player's speed is turned instead. A second attached marble past the same
  // wall copies the turned speed in its own step, fails the direction test in bounceAtWalls and
  // does not turn it back.
  if (Game_True(Game_Slot(self, SLOT_isAttached)) && Direct_InstanceExists(self, other, OBJ_player)) {
    ScriptValue v = Game_Undefined();
    Game_GetSlotOn(OBJ_player, slot, &v);
    Game_NegateInPlace(&v);
    Game_SetSlotOn(OBJ_player, slot, &v);
    Game_Release(&v);
  } else {
    Game_NegateInPlace(Game_Slot(self, slot));
  }
}

// self's position along an axis from the player's plus the kept offset.
void FollowPlayer(CInstance* self, EGameVar axis, int32_t offsetSlot) {
  // Reverses OffsetFromPlayer: a marble attached at x 130 with the player at 100 keeps 30, and is
  // put at 140 once the player is at 110.
  ScriptValue p = Game_Undefined(), sum = Game_Undefined();
  Game_GetVarOn(OBJ_player, axis, &p);
  Value_AddAssign(&sum, &p, Game_Slot(self, offsetSlot));
  Game_SetVar(self, axis, &sum);
  Game_Release(&p);
  Game_Release(&sum);
}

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

void AppendValueText(TextBuilder* b, CInstance* self, CInstance* other, const ScriptValue* v) {
  ScriptValue arg = Game_Undefined(), text = Game_Real(0);
  Game_Assign(&arg, v);
  ScriptValue* args[1] = {&arg};
  Game_Call(GF_string, self, other, &text, 1, args);
  if (text.Kind() == VALUE_STRING) TextBuilder_Append(b, text.str);
  Game_Release(&arg);
  Game_Release(&text);
}

}  // namespace

ScriptValue* lcl_Script_bounceAtWalls(CInstance* self, CInstance* other, ScriptValue* result, int32_t,
                                      ScriptValue** args) {
  // Reverse reads this flag, so it must be set before the tests. Marbles pass their own flag, the
  // enemy and the player pass 0.
  Game_Assign(Game_Slot(self, SLOT_isAttached), args[0]);
  ScriptValue pos = Game_Undefined(), edge = Game_Undefined();
  Game_GetVar(self, GV_x, &pos);
  Game_GetVar(self, GV_room_width, &edge);
  // Turning needs both a position past the edge and a speed leading further out; without the
  // second test a body still outside on its way back would be turned again at the next step. At x
  // 805 in a room 800 wide, speed 6 becomes -6 and then stays so.
  if (Game_GtVal(&pos, &edge) && Game_GtNum(Game_Slot(self, SLOT_speedX), 0)) Reverse(self, other, SLOT_speedX);
  Game_GetVar(self, GV_x, &pos);
  if (Game_LtNum(&pos, 0) && Game_LtNum(Game_Slot(self, SLOT_speedX), 0)) Reverse(self, other, SLOT_speedX);
  Game_GetVar(self, GV_y, &pos);
  Game_GetVar(self, GV_room_height, &edge);
  if (Game_GtVal(&pos, &edge) && Game_GtNum(Game_Slot(self, SLOT_speedY), 0)) Reverse(self, other, SLOT_speedY);
  Game_GetVar(self, GV_y, &pos);
  if (Game_LtNum(&pos, 0) && Game_LtNum(Game_Slot(self, SLOT_speedY), 0)) Reverse(self, other, SLOT_speedY);
  Game_Release(&pos);
  Game_Release(&edge);
  return result;
}

ScriptValue* lcl_Script_bounceOff(CInstance* self, CInstance* other, ScriptValue* result, int32_t, ScriptValue**) {
  ScriptValue a = Game_Undefined(), b = Game_Undefined();
  Game_GetVar(self, GV_x, &a);
  Game_GetVar(other, GV_x, &b);
  // On each axis self gets other's speed, shifted by 4 toward the side where it stands. If other
  // has speedX 2, self gets -2 on its left and 6 on its right; with equal coordinates that axis
  // keeps its speed.
  double osx = Game_Slot(other, SLOT_speedX)->real, osy = Game_Slot(other, SLOT_speedY)->real;
  if (Game_LtVal(&a, &b)) Game_AssignReal(Game_Slot(self, SLOT_speedX), osx - 4);
  if (Game_GtVal(&a, &b)) Game_AssignReal(Game_Slot(self, SLOT_speedX), osx + 4);
  Game_GetVar(self, GV_y, &a);
  Game_GetVar(other, GV_y, &b);
  if (Game_LtVal(&a, &b)) Game_AssignReal(Game_Slot(self, SLOT_speedY), osy - 4);
  if (Game_GtVal(&a, &b)) Game_AssignReal(Game_Slot(self, SLOT_speedY), osy + 4);
  Game_Release(&a);
  Game_Release(&b);
  // The sound starts only if it is not already playing, so a cluster of bounces does not pile it
  // up; without a player the bounces are silent.
  if (!(Game_CallReals(GF_audio_is_playing, self, other, {SND_bounce}) > 0.5) &&
      Direct_InstanceExists(self, other, OBJ_player))
    Game_CallReals(GF_audio_play_sound, self, other, {SND_bounce, 0, 0});
  return result;
}

void lcl_Object_marble_Create_0(CInstance* self, CInstance* other) {
  ScriptValue* sprites = Game_Slot(self, SLOT_marbleSprites);
  for (int32_t k = 0; k < 21; ++k) {
    ScriptValue s = Game_Real(kMarbleSprites[k]);
    Game_ArrayWrite(sprites, k, &s);
  }
  Game_AssignReal(Game_Slot(self, SLOT_speedX), Math_RandomRange(-3, 3));
  Game_AssignReal(Game_Slot(self, SLOT_speedY), Math_RandomRange(-3, 3));
  // The pick lies between 1 and 20, inside the 21 elements just written. A draw of 7.4 rounds to 7
  // and gives sprite 18.
  double pick = Game_CallReals(GF_round, self, other, {Math_RandomRange(1, 20)});
  ScriptValue sprite = Game_Undefined();
  if (!Game_ArrayRead(&sprite, sprites, Value_TruncInt32(pick))) return;
  Game_SetVar(self, GV_sprite_index, &sprite);
  Game_Release(&sprite);
  Game_AssignReal(Game_Slot(self, SLOT_isAttached), 0);
  Game_AssignReal(Game_Slot(self, SLOT_distToPlayerX), 0);
  Game_AssignReal(Game_Slot(self, SLOT_distToPlayerY), 0);
  Game_AssignReal(Game_Slot(self, SLOT_maxSpeed), 8);
  Game_SetReal(self, GV_image_xscale, 0.5);
  Game_SetReal(self, GV_image_yscale, 0.5);
  float x = float(Game_GetReal(self, GV_x)), y = float(Game_GetReal(self, GV_y));
  Game_AssignReal(Game_Slot(self, SLOT_shad), Direct_InstanceCreate(x, y, OBJ_marbleShadow));
  ScriptValue si = Game_Undefined(), xs = Game_Undefined(), ys = Game_Undefined();
  Game_GetVar(self, GV_sprite_index, &si);
  Game_GetVar(self, GV_image_xscale, &xs);
  Game_GetVar(self, GV_image_yscale, &ys);
  SWithIterator it;
  if (WithIterator_Begin(&it, &self, &other, Game_Target(Game_Slot(self, SLOT_shad))) > 0) {
    do {
      Game_SetVar(self, GV_sprite_index, &si);
      Game_SetVar(self, GV_image_xscale, &xs);
      Game_SetVar(self, GV_image_yscale, &ys);
    } while (WithIterator_Next(&it, &self, &other));
  }
  WithIterator_End(&it, &self, &other);
}

void lcl_Object_marble_Destroy_0(CInstance* self, CInstance* other) {
  MarbleShadow_DestroyWithOwner(self, other);
}

void lcl_Object_marble_Step_0(CInstance* self, CInstance* other) {
  Clamp(self, SLOT_speedX);
  Clamp(self, SLOT_speedY);
  // A speed of exactly 0 becomes 1, so a free marble is not left standing on an axis.
  if (Game_EqNum(Game_Slot(self, SLOT_speedX), 0)) Game_AssignReal(Game_Slot(self, SLOT_speedX), 1);
  if (Game_EqNum(Game_Slot(self, SLOT_speedY), 0)) Game_AssignReal(Game_Slot(self, SLOT_speedY), 1);
  if (Game_EqNum(Game_Slot(self, SLOT_isAttached), 0) || !Direct_InstanceExists(self, other, OBJ_player)) {
    Game_SetReal(self, GV_x, Game_GetReal(self, GV_x) + Game_Slot(self, SLOT_speedX)->real);
    Game_SetReal(self, GV_y, Game_GetReal(self, GV_y) + Game_Slot(self, SLOT_speedY)->real);
  } else {
    // The player's speed is copied before the wall test, which needs the true direction of travel.
    // It stays in the slots after a release, so the marble flies on at that speed, cut to its own
    // maximum at its next step.
    Game_GetSlotOn(OBJ_player, SLOT_speedX, Game_Slot(self, SLOT_speedX));
    Game_GetSlotOn(OBJ_player, SLOT_speedY, Game_Slot(self, SLOT_speedY));
    FollowPlayer(self, GV_x, SLOT_distToPlayerX);
    FollowPlayer(self, GV_y, SLOT_distToPlayerY);
  }
  ScriptValue attached = Game_Undefined();
  Game_Assign(&attached, Game_Slot(self, SLOT_isAttached));
  Game_RunScript(lcl_Script_bounceAtWalls, self, other, 1, &attached);
  Game_Release(&attached);
  MarbleShadow_FollowOwner(self, other);
}

void lcl_Object_marble_Collision_1(CInstance* self, CInstance* other) {
  if (Game_EqNum(Game_Slot(self, SLOT_isAttached), 1) && Direct_InstanceExists(self, other, OBJ_player)) {
    // Two touching marbles may both be attached already; counting one again would slow the player
    // for no new marble.
    if (!Game_EqNum(Game_Slot(other, SLOT_isAttached), 0)) return;
    ScriptValue count = Game_Undefined();
    Game_GetSlotOn(OBJ_player, SLOT_attachedMarbles, &count);
    Game_AddNumber(&count, 1);
    Game_SetSlotOn(OBJ_player, SLOT_attachedMarbles, &count);
    Game_Release(&count);
    SWithIterator it;
    // -2 is GameMaker's other: in the body self is the touched marble and other is this one.
    if (WithIterator_Begin(&it, &self, &other, -2) > 0) {
      do {
        Game_AssignReal(Game_Slot(self, SLOT_isAttached), 1);
        OffsetFromPlayer(self, GV_x, SLOT_distToPlayerX);
        OffsetFromPlayer(self, GV_y, SLOT_distToPlayerY);
      } while (WithIterator_Next(&it, &self, &other));
    }
    WithIterator_End(&it, &self, &other);
    return;
  }
  SWithIterator it;
  if (WithIterator_Begin(&it, &self, &other, -2) > 0) {
    do {
      // The touched marble is the one that bounces. If it is attached to a living player, its next
      // step overwrites the new speed with the player's.
      Game_RunScript(lcl_Script_bounceOff, self, other, 0, nullptr);
    } while (WithIterator_Next(&it, &self, &other));
  }
  WithIterator_End(&it, &self, &other);
}

void lcl_Object_marble_Other_0(CInstance* self, CInstance* other) {
  ScriptValue x = Game_Undefined(), y = Game_Undefined();
  Game_GetVar(self, GV_x, &x);
  Game_GetVar(self, GV_y, &y);
  if (Game_LtNum(&x, -100) || Game_GtNum(&x, 1100) || Game_LtNum(&y, -100) || Game_GtNum(&y, 800)) {
    TextBuilder b;
    TextBuilder_Append(&b, "Marble is outside room! X:");
    AppendValueText(&b, self, other, &x);
    TextBuilder_Append(&b, " Y: ");
    AppendValueText(&b, self, other, &y);
    TextBuilder_Append(&b, "speed x");
    AppendValueText(&b, self, other, Game_Slot(self, SLOT_speedX));
    TextBuilder_Append(&b, " Y: ");
    AppendValueText(&b, self, other, Game_Slot(self, SLOT_speedY));
    ScriptValue* message = Game_Slot(self, SLOT_message);
    // The old value is released before the slot takes over the builder's string.
    Game_Release(message);
    message->str = TextBuilder_Take(&b);
    message->flags = 0;
    message->kind = VALUE_STRING;
    TextBuilder_Free(&b);
    ScriptValue text = Game_Undefined(), abort = Game_Real(1), r = Game_Real(0);
    Game_Assign(&text, message);
    ScriptValue* args[2] = {&text, &abort};
    Game_Call(GF_show_error, self, other, &r, 2, args);
    Game_Release(&text);
    Game_Release(&r);
  }
  Game_Release(&x);
  Game_Release(&y);
}
