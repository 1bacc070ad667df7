// Object player (0) and the scripts PlayerInput and releaseAllMarbles.
#pragma once
#include <cstdint>

// Declares the handlers through which the player object's events and two scripts are entered. Each
// takes the instance it runs for and a second instance; the scripts also take counted arguments
// and a result slot, and return a value pointer.
struct ScriptValue;
class CInstance;

ScriptValue* lcl_Script_PlayerInput(CInstance* self, CInstance* other, ScriptValue* result, int32_t argc,
                                    ScriptValue** args);
ScriptValue* lcl_Script_releaseAllMarbles(CInstance* self, CInstance* other, ScriptValue* result, int32_t argc,
                                          ScriptValue** args);
void lcl_Object_player_Create_0(CInstance* self, CInstance* other);
void lcl_Object_player_Destroy_0(CInstance* self, CInstance* other);
void lcl_Object_player_Step_0(CInstance* self, CInstance* other);
void lcl_Object_player_Collision_2(CInstance* self, CInstance* other);
void lcl_Object_player_Collision_1(CInstance* self, CInstance* other);
