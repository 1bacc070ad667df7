// Object marble (1) and the scripts bounceAtWalls and bounceOff, which every
// moving body shares.
#pragma once
#include <cstdint>

// Declares the marble's events beside two scripts of another form, which take a result and an
// argument array.
struct ScriptValue;
class CInstance;

// args[0] must be given, as it becomes the caller's isAttached. The result pointer comes back
// untouched.
ScriptValue* lcl_Script_bounceAtWalls(CInstance* self, CInstance* other, ScriptValue* result, int32_t argc,
                                      ScriptValue** args);
// Reads no arguments; self is the body that gets the new speed, other the one it leaves.
ScriptValue* lcl_Script_bounceOff(CInstance* self, CInstance* other, ScriptValue* result, int32_t argc,
                                  ScriptValue** args);
void lcl_Object_marble_Create_0(CInstance* self, CInstance* other);
void lcl_Object_marble_Destroy_0(CInstance* self, CInstance* other);
void lcl_Object_marble_Step_0(CInstance* self, CInstance* other);
void lcl_Object_marble_Collision_1(CInstance* self, CInstance* other);
void lcl_Object_marble_Other_0(CInstance* self, CInstance* other);

