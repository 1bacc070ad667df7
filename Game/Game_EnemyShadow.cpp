/*
 * Trails particles behind the enemy. Creation builds a particle system, whose handle is kept in a
 * global, then a particle type and an emitter, kept in slots of the shadow. Each step moves the
 * shadow onto the enemy and streams from there, using all three handles, so creation must have run
 * first.
 */
#include "Game/Game_EnemyShadow.h"

#include "Files/Function/Function_Math.h"
#include "Game/Game_Binding.h"
#include "Game/Game_Value.h"

void lcl_Object_enemyShadow_Create_0(CInstance* self, CInstance* other) {
  Game_AssignReal(Game_Global(GG_Sname), Game_CallReals(GF_part_system_create, self, other, {}));
  Game_AssignReal(Game_Slot(self, SLOT_particle1), Game_CallReals(GF_part_type_create, self, other, {}));
  double p = Game_Slot(self, SLOT_particle1)->real;
  Game_CallReals(GF_part_type_shape, self, other, {p, 13});
  Game_CallReals(GF_part_type_size, self, other, {p, 0.5, 0.6, 0, 0});
  Game_CallReals(GF_part_type_scale, self, other, {p, 1, 4});
  Game_CallReals(GF_part_type_color3, self, other, {p, 4227327, 128, 12632256});
  Game_CallReals(GF_part_type_alpha3, self, other, {p, 0.59, 0.35, 0.04});
  // Speed starts between 2.5 and 3 and falls by 0.05 a step; over the shortest life of 37 steps,
  // 2.5 sinks to 0.65. Directions span the full circle and gravity is 0, so the particles spread
  // to all sides.
  Game_CallReals(GF_part_type_speed, self, other, {p, 2.5, 3, -0.05, 0});
  Game_CallReals(GF_part_type_direction, self, other, {p, 0, 359, 0, 0});
  Game_CallReals(GF_part_type_gravity, self, other, {p, 0, 270});
  Game_CallReals(GF_part_type_orientation, self, other, {p, 0, 0, 1.5, 0, 1});
  Game_CallReals(GF_part_type_blend, self, other, {p, 1});
  Game_CallReals(GF_part_type_life, self, other, {p, 37, 64});
  // The emitter is made inside the system, so the system's handle has to be stored before this.
  Game_AssignReal(Game_Slot(self, SLOT_emitter1),
                  Game_CallReals(GF_part_emitter_create, self, other, {Game_Global(GG_Sname)->real}));
}

void lcl_Object_enemyShadow_Destroy_0(CInstance* self, CInstance* other) {
  // The system goes with its enemy: cleared only, it would be kept for good.
  Game_CallReals(GF_part_system_destroy, self, other, {Game_Global(GG_Sname)->real});
  Game_AssignReal(Game_Global(GG_Sname), -1);
}

void lcl_Object_enemyShadow_Step_0(CInstance* self, CInstance* other) {
  ScriptValue v = Game_Undefined();
  // With no enemy to read from, the shadow keeps its last coordinate.
  if (Game_GetVarOn(OBJ_enemy, GV_x, &v)) Game_SetVar(self, GV_x, &v);
  Game_Release(&v);
  v = Game_Undefined();
  if (Game_GetVarOn(OBJ_enemy, GV_y, &v)) Game_SetVar(self, GV_y, &v);
  Game_Release(&v);
  double x = Game_GetReal(self, GV_x), y = Game_GetReal(self, GV_y);
  double colour = Game_CallReals(GF_make_colour_rgb, self, other, {10, 10, 10});
  Game_CallReals(GF_effect_create_below, self, other, {9, x, y, Math_RandomRange(0, 0.5), colour});
  double system = Game_Global(GG_Sname)->real, emitter = Game_Slot(self, SLOT_emitter1)->real;
  // Left equals right and top equals bottom, so the five particles of a step start at one point,
  // the shadow's position.
  Game_CallReals(GF_part_emitter_region, self, other, {system, emitter, x, x, y, y, 0, 0});
  Game_CallReals(GF_part_emitter_stream, self, other,
                 {system, emitter, Game_Slot(self, SLOT_particle1)->real, 5});
}
