// Object enemyShadow (4): follows the enemy and streams its particle trail.
#pragma once

class CInstance;

void lcl_Object_enemyShadow_Create_0(CInstance* self, CInstance* other);
void lcl_Object_enemyShadow_Destroy_0(CInstance* self, CInstance* other);
void lcl_Object_enemyShadow_Step_0(CInstance* self, CInstance* other);
