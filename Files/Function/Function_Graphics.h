// The graphics built-ins: text; display, window and screen; colour, draw
// state and shapes; textures; sprite, background and surface drawing;
// surfaces; tiles. Their ids follow one fixed order that also holds the
// skeleton built-ins, whose module puts its routines in with Function_Replace.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Builtin.h"

void InitGraphicFunctions();
// screen_save, which the screen-saving action runs.
namespace GraphicsBuiltin {
BUILTIN(F_ScreenSave);
}  // namespace GraphicsBuiltin
// The number of names InitGraphicFunctions registers.
int32_t Graphic_FunctionCount();

// Makes the result a one-row array of n reals.
// [left, top, right, bottom] of a texture handle on its page: a slot (or -1)
// spans the whole texture; a page entry its crop rectangle.
void GR_Handle_GetUVs(int64_t handle, float uvs[4]);
// The texture handle held by an argument (a pointer value or a number), -1 for other kinds.
int64_t Graphic_ArgumentHandle(const ScriptValue* args, int32_t index);
