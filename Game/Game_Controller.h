// Object gameController (8): the title, the set-up of each level, the win
// test and the version or level text; with the scripts spawnrandom and
// scrollBackground.
#pragma once
#include <cstdint>

struct ScriptValue;
class CInstance;

ScriptValue* lcl_Script_spawnrandom(CInstance* self, CInstance* other, ScriptValue* result, int32_t argc,
                                    ScriptValue** args);
ScriptValue* lcl_Script_scrollBackground(CInstance* self, CInstance* other, ScriptValue* result, int32_t argc,
                                         ScriptValue** args);
void lcl_Object_gameController_Create_0(CInstance* self, CInstance* other);
void lcl_Object_gameController_Step_0(CInstance* self, CInstance* other);
void lcl_Object_gameController_Draw_0(CInstance* self, CInstance* other);
void lcl_Object_gameController_KeyPress_112(CInstance* self, CInstance* other);
void lcl_Object_gameController_KeyPress_81(CInstance* self, CInstance* other);
void lcl_Object_gameController_KeyPress_27(CInstance* self, CInstance* other);
