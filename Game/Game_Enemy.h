// Object enemy (2): steers toward the player and hums on its own emitter.
#pragma once

class CInstance;

void lcl_Object_enemy_Create_0(CInstance* self, CInstance* other);
void lcl_Object_enemy_Destroy_0(CInstance* self, CInstance* other);
void lcl_Object_enemy_Step_0(CInstance* self, CInstance* other);
void lcl_Object_enemy_Collision_1(CInstance* self, CInstance* other);
void lcl_Object_enemy_Draw_0(CInstance* self, CInstance* other);
