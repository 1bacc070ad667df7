/*
 * Draws a faint, enlarged copy of a sprite as if lit from the enemy, or from the room's centre
 * while there is no enemy. The owner's step and destroy events call MarbleShadow_FollowOwner and
 * MarbleShadow_DestroyWithOwner, which reach the shadow through the owner's shad slot. The shadow
 * instance itself is kept at the owner's position; its shift is worked out anew at each draw and
 * applied to the drawing alone.
 */
#include "Game/Game_MarbleShadow.h"

#include "Files/Function/Function_Instance.h"
#include "Files/Graphics/Graphics_DrawDirect.h"
#include "Files/Instance/Instance_With.h"
#include "Game/Game_Binding.h"
#include "Game/Game_Value.h"

namespace {

// round(d / 20) + 2 through the round built-in.
double Offset(CInstance* self, CInstance* other, double d) {
  return Game_CallReals(GF_round, self, other, {d / 20}) + 2;
}

// round((light - own) / 20) + 2 with the helpers for unknown kinds.
void OffsetTo(CInstance* self, CInstance* other, const ScriptValue* light, EGameVar axis, int32_t slot) {
  ScriptValue own = Game_Undefined(), diff = Game_Undefined(), q = Game_Undefined();
  Game_GetVar(self, axis, &own);
  Value_SubAssign(&diff, light, &own);
  Value_DivAssignReal(&q, &diff, 20);
  ScriptValue r = Game_Real(0);
  ScriptValue* args[1] = {&q};
  Game_Call(GF_round, self, other, &r, 1, args);
  Game_AssignReal(Game_Slot(self, slot), r.real + 2);
  Game_Release(&own);
  Game_Release(&diff);
  Game_Release(&q);
  Game_Release(&r);
}

float Position(CInstance* self, EGameVar axis, int32_t slot) {
  ScriptValue own = Game_Undefined(), out = Game_Undefined();
  Game_GetVar(self, axis, &own);
  Value_SubAssign(&out, &own, Game_Slot(self, slot));
  // If the subtraction yields no real number, the coordinate falls back to 0.
  float p = out.Kind() == VALUE_REAL ? float(out.real) : 0;
  Game_Release(&own);
  Game_Release(&out);
  return p;
}

}  // namespace

void lcl_Object_marbleShadow_Draw_0(CInstance* self, CInstance* other) {
  if (!Direct_InstanceExists(self, other, OBJ_enemy)) {
    // The shift is subtracted when drawing, so the shadow falls away from the light. In a room 800
    // wide, a marble at x 200 gets 200 / 20 + 2 = 12 and its shadow is drawn at 188; at x 600 it
    // gets -10 + 2 = -8 and 608.
    Game_AssignReal(Game_Slot(self, SLOT_distToCenterX),
                    Offset(self, other, Game_GetReal(self, GV_room_width) * 0.5 - Game_GetReal(self, GV_x)));
    Game_AssignReal(Game_Slot(self, SLOT_distToCenterY),
                    Offset(self, other, Game_GetReal(self, GV_room_height) * 0.5 - Game_GetReal(self, GV_y)));
  } else {
    ScriptValue ex = Game_Undefined(), ey = Game_Undefined();
    Game_GetVarOn(OBJ_enemy, GV_x, &ex);
    Game_GetVarOn(OBJ_enemy, GV_y, &ey);
    OffsetTo(self, other, &ex, GV_x, SLOT_distToCenterX);
    OffsetTo(self, other, &ey, GV_y, SLOT_distToCenterY);
    Game_Release(&ex);
    Game_Release(&ey);
  }
  DrawDirect_SpriteExt(self, Value_TruncInt32(Game_GetReal(self, GV_sprite_index)), -1,
                       Position(self, GV_x, SLOT_distToCenterX), Position(self, GV_y, SLOT_distToCenterY),
                       float(Game_GetReal(self, GV_image_xscale) + 0.1),
                       float(Game_GetReal(self, GV_image_yscale) + 0.1), 0, 0, 0.2f);
}

void MarbleShadow_FollowOwner(CInstance* self, CInstance* other) {
  // The owner's position is read first, because self is the shadow inside the loop.
  ScriptValue x = Game_Undefined(), y = Game_Undefined();
  Game_GetVar(self, GV_x, &x);
  Game_GetVar(self, GV_y, &y);
  SWithIterator it;
  if (WithIterator_Begin(&it, &self, &other, Game_Target(Game_Slot(self, SLOT_shad))) > 0) {
    do {
      Game_SetVar(self, GV_x, &x);
      Game_SetVar(self, GV_y, &y);
    } while (WithIterator_Next(&it, &self, &other));
  }
  WithIterator_End(&it, &self, &other);
}

void MarbleShadow_DestroyWithOwner(CInstance* self, CInstance* other) {
  // self names the shadow only within the loop, so the shadow is destroyed there and not the owner
  // that called.
  SWithIterator it;
  if (WithIterator_Begin(&it, &self, &other, Game_Target(Game_Slot(self, SLOT_shad))) > 0) {
    do {
      Direct_InstanceDestroy(self);
    } while (WithIterator_Next(&it, &self, &other));
  }
  WithIterator_End(&it, &self, &other);
}
