/*
 * Runs the course of the game from the controller's Step event, which picks one of three branches
 * each time: show the title, test for a win, or build a level once nothing but the controller is
 * left. Set-up creates the player or title screen first and then scatters marbles and an enemy
 * through spawnrandom, which keeps its distance from that object. The level number lives in a slot
 * of the controller, while the title flag and particle system id are compiled globals.
 */
#include "Game/Game_Controller.h"

#include "Files/Function/Function_Instance.h"
#include "Files/Function/Function_Math.h"
#include "Files/Graphics/Graphics_DrawDirect.h"
#include "Files/Instance/Instance_With.h"
#include "Game/Game_Binding.h"
#include "Game/Game_Value.h"

namespace {

// Calls the script directly with a copy of the count, which is released afterwards; the object
// index is a plain real and needs no release.
void Spawn(CInstance* self, CInstance* other, int32_t object, const ScriptValue* count) {
  ScriptValue args[2] = {Game_Real(object), Game_Undefined()};
  Game_Assign(&args[1], count);
  Game_RunScript(lcl_Script_spawnrandom, self, other, 2, args);
  Game_Release(&args[1]);
}

void Spawn(CInstance* self, CInstance* other, int32_t object, double count) {
  ScriptValue c = Game_Real(count);
  Spawn(self, other, object, &c);
}

void CentreCreate(CInstance* self, int32_t object) {
  double w = Game_GetReal(self, GV_room_width), h = Game_GetReal(self, GV_room_height);
  Direct_InstanceCreate(float(w * 0.5), float(h * 0.5), object);
}

// Built-in variables have no slot to change in place, so the value is fetched, shifted and written
// back. A negative shift is done as a subtraction: -0.001 takes 0.001 away.
void ShiftBackground(CInstance* self, EGameVar v, double by) {
  ScriptValue s = Game_Undefined();
  Game_GetVar(self, v, &s);
  if (by >= 0)
    Game_AddNumber(&s, by);
  else
    Game_SubNumber(&s, -by);
  Game_SetVar(self, v, &s);
  Game_Release(&s);
}

// A room restart ends the enemy's shadow without its Destroy event, so its
// particle system would stay behind, still streaming where the enemy stood.
void DropOldSystem(CInstance* self, CInstance* other) {
  // -1 marks that no system exists; storing it again after the destroy turns a repeated call into
  // a no-op.
  if (Game_EqNum(Game_Global(GG_Sname), -1)) return;
  Game_CallReals(GF_part_system_destroy, self, other, {Game_Global(GG_Sname)->real});
  Game_AssignReal(Game_Global(GG_Sname), -1);
}
}  // namespace

// Creates args[1] instances of object args[0] at random points more than 300 from the player, or
// from the title screen when there is no player. With neither present it creates nothing. Its
// progress is kept in the caller's slots, and the result is left as it came.
ScriptValue* lcl_Script_spawnrandom(CInstance* self, CInstance* other, ScriptValue* result, int32_t,
                                    ScriptValue** args) {
  Game_AssignReal(Game_Slot(self, SLOT_distObj), -1);
  if (Direct_InstanceExists(self, other, OBJ_player))
    Game_AssignReal(Game_Slot(self, SLOT_distObj), OBJ_player);
  else if (Direct_InstanceExists(self, other, OBJ_titleScreen))
    Game_AssignReal(Game_Slot(self, SLOT_distObj), OBJ_titleScreen);
  if (Game_EqNum(Game_Slot(self, SLOT_distObj), -1)) return result;
  // Local copies let the count be forced to 0 below without changing the caller's argument.
  ScriptValue object = Game_Undefined(), count = Game_Undefined();
  Game_Assign(&object, args[0]);
  Game_Assign(&count, args[1]);
  Game_AssignReal(Game_Slot(self, SLOT_ctr), 0);
  Game_AssignReal(Game_Slot(self, SLOT_i), 0);
  // The with-loop redirects s to the target instance, so the caller is kept separately to reach
  // its slots i and ctr.
  CInstance* controller = self;
  // Without the distance query no spawn point can be accepted.
  if (g_GameFunctionRefs[GF_distance_to_point].id < 0) Game_AssignReal(&count, 0);
  // A room with no point far enough from the kept-away object would hold the
  // game in this loop for ever; the search gives up after this many tries.
  const double kMaxTries = 200000;
  // Slot i counts created instances and ctr counts tries, so a rejected point uses up a try
  // without bringing the count nearer.
  while (Game_LtVal(Game_Slot(controller, SLOT_i), &count) && Game_Slot(controller, SLOT_ctr)->real < kMaxTries) {
    // Keeps points 20 away from the room's edges: a width of 800 gives x from 20 to 780.
    double rx = Math_RandomRange(20, Game_GetReal(controller, GV_room_width) - 20);
    double ry = Math_RandomRange(20, Game_GetReal(controller, GV_room_height) - 20);
    SWithIterator it;
    CInstance* s = controller;
    CInstance* o = other;
    if (WithIterator_Begin(&it, &s, &o, Game_Target(Game_Slot(controller, SLOT_distObj))) > 0) {
      do {
        // The distance is measured from the target instance s; exactly 300 is still rejected.
        if (Game_CallReals(GF_distance_to_point, s, o, {rx, ry}) > 300) {
          Direct_InstanceCreate(float(rx), float(ry), Game_Target(&object));
          Game_AddNumber(Game_Slot(controller, SLOT_i), 1);
        }
      } while (WithIterator_Next(&it, &s, &o));
    }
    WithIterator_End(&it, &s, &o);
    Game_AddNumber(Game_Slot(controller, SLOT_ctr), 1);
  }
  Game_Release(&object);
  Game_Release(&count);
  return result;
}

// One cycle takes 4000 calls in four quarters. The first adds 1000 times 0.001, or 1, to the
// horizontal speed and 0.5 to the vertical; the second adds 0.5 and 1. The last two subtract the
// same amounts, so apart from rounding both speeds end where they began.
ScriptValue* lcl_Script_scrollBackground(CInstance* self, CInstance*, ScriptValue* result, int32_t, ScriptValue**) {
  ScriptValue* counter = Game_Slot(self, SLOT_backgroundTurnCounter);
  // Wrapping before the quarter tests makes 4000 act as 0 in the same call, so no call goes
  // without a shift.
  if (Game_EqNum(counter, 4000)) Game_AssignReal(counter, 0);
  if (Game_LtNum(counter, 1000)) {
    ShiftBackground(self, GV_background_hspeed, 0.001);
    ShiftBackground(self, GV_background_vspeed, 0.0005);
  } else if (Game_LtNum(counter, 2000)) {
    ShiftBackground(self, GV_background_hspeed, 0.0005);
    ShiftBackground(self, GV_background_vspeed, 0.001);
  } else if (Game_LtNum(counter, 3000)) {
    ShiftBackground(self, GV_background_hspeed, -0.001);
    ShiftBackground(self, GV_background_vspeed, -0.0005);
  } else if (Game_LtNum(counter, 4000)) {
    ShiftBackground(self, GV_background_hspeed, -0.0005);
    ShiftBackground(self, GV_background_vspeed, -0.001);
  }
  counter->real += 1;
  return result;
}

void lcl_Object_gameController_Create_0(CInstance* self, CInstance*) {
  Game_AssignReal(Game_Global(GG_Sname), -1);
  Game_AssignReal(Game_Slot(self, SLOT_level), 1);
  Game_AssignReal(Game_Global(GG_showTitle), 1);
  Game_AssignReal(Game_Slot(self, SLOT_backgroundTurnCounter), 0);
}

void lcl_Object_gameController_Step_0(CInstance* self, CInstance* other) {
  if (Game_EqNum(Game_Global(GG_showTitle), 1)) {
    // The title screen doubles as the mark that set-up is done. It must exist before the spawns
    // below, since spawnrandom needs it as the object to keep away from.
    if (!Direct_InstanceExists(self, other, OBJ_titleScreen)) {
      DropOldSystem(self, other);
      Direct_InstanceCreate(0, 0, OBJ_titleScreen);
      Direct_InstanceCreate(0, 650, OBJ_startButton);
      Game_AssignReal(Game_Global(GG_attractMarb), Direct_InstanceCreate(400, 400, OBJ_marble));
      Spawn(self, other, OBJ_marble, 100);
      Spawn(self, other, OBJ_enemy, 1);
    }
  } else if (Direct_InstanceExists(self, other, OBJ_marble) && Direct_InstanceExists(self, other, OBJ_player)) {
    ScriptValue attached = Game_Undefined();
    Game_GetSlotOn(OBJ_player, SLOT_attachedMarbles, &attached);
    // The level is won when the player's attached count equals the number of marbles, say 7 of 7.
    // The button test keeps later steps from creating a second button.
    if (!Direct_InstanceExists(self, other, OBJ_nextLevelButton) &&
        double(Direct_InstanceNumber(self, other, OBJ_marble)) == attached.real) {
      SWithIterator it;
      CInstance* s = self;
      CInstance* o = other;
      if (WithIterator_Begin(&it, &s, &o, OBJ_enemy) > 0) {
        do {
          Direct_InstanceDestroy(s);
        } while (WithIterator_Next(&it, &s, &o));
      }
      WithIterator_End(&it, &s, &o);
      CentreCreate(self, OBJ_nextLevelButton);
    }
    Game_Release(&attached);
  } else {
    // Reached when the marbles or the player are missing. Any instance besides the controller puts
    // off the rebuild.
    ScriptValue n = Game_Undefined();
    Game_GetVar(self, GV_instance_count, &n);
    bool alone = Game_EqNum(&n, 1);
    Game_Release(&n);
    if (!alone) return;
    DropOldSystem(self, other);
    // The player comes first because spawnrandom measures from it. Level 3 then asks for 3 marbles
    // and one enemy.
    CentreCreate(self, OBJ_player);
    Spawn(self, other, OBJ_marble, Game_Slot(self, SLOT_level));
    Spawn(self, other, OBJ_enemy, 1);
  }
}

void lcl_Object_gameController_Draw_0(CInstance* self, CInstance* other) {
  DrawDirect_SetColour(16777215);
  TextBuilder b;
  ScriptValue arg = Game_Undefined(), text = Game_Real(0);
  if (Game_EqNum(Game_Global(GG_showTitle), 1)) {
    TextBuilder_Append(&b, "Version ");
    Value_SetString(&arg, "0.9.2.0");
  } else {
    TextBuilder_Append(&b, "Level ");
    Game_Assign(&arg, Game_Slot(self, SLOT_level));
  }
  ScriptValue* stringArgs[1] = {&arg};
  Game_Call(GF_string, self, other, &text, 1, stringArgs);
  // If the call produced no string, only the prefix is drawn.
  if (text.Kind() == VALUE_STRING) TextBuilder_Append(&b, text.str);
  ScriptValue drawArgs[3] = {Game_Real(Game_GetReal(self, GV_room_width) * 0.5 - 80), Game_Real(20),
                             Game_Undefined()};
  // The built text moves into the third argument, which is released after drawing.
  drawArgs[2].str = TextBuilder_Take(&b);
  drawArgs[2].flags = 0;
  drawArgs[2].kind = VALUE_STRING;
  ScriptValue* pointers[3] = {&drawArgs[0], &drawArgs[1], &drawArgs[2]};
  ScriptValue r = Game_Real(0);
  Game_Call(GF_draw_text, self, other, &r, 3, pointers);
  Game_Release(&drawArgs[2]);
  Game_Release(&arg);
  Game_Release(&text);
  Game_Release(&r);
  TextBuilder_Free(&b);
}

void lcl_Object_gameController_KeyPress_112(CInstance* self, CInstance* other) {
  // The restart ends the enemy without its Destroy event: its emitter (and the
  // looping hum on it) is freed here, as Start and Retry do.
  Game_CallReals(GF_audio_emitter_free, self, other, {Game_Global(GG_s_emit)->real});
  // Raised before the restart is requested, so level 3 becomes 4 without the win test.
  Game_Slot(self, SLOT_level)->real += 1;
  Game_CallReals(GF_room_restart, self, other, {});
}

void lcl_Object_gameController_KeyPress_81(CInstance*, CInstance*) { Direct_GameEnd(); }
void lcl_Object_gameController_KeyPress_27(CInstance*, CInstance*) { Direct_GameEnd(); }
