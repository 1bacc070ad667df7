// What the resource built-in files share: argument readers, the missing-index
// pattern, and one registration routine per family, called in the area's order.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"

class TBitmap;


namespace ResourceBuiltin {

// The result is 0, with a message, when the index names nothing; otherwise
// it is what the operation gives (a new index, or 1/0 for done or not).
template <typename Op>
void OnExisting(ScriptValue* result, int32_t n, bool (*exists)(int32_t), const char* missing, Op op) {
  Result_SetReal(result, 0);
  if (!exists(n)) {
    Error_Report(missing, false);
    return;
  }
  Result_SetReal(result, double(op(n)));
}

// Arguments past the count read as 0 (Argument_Get...IfGiven): a routine
// called directly with fewer never reads past the argument array.

// A string argument, or null when the value is not a string (no file or name
// is taken from a number).
inline const char* Str(int32_t argc, const ScriptValue* a, int i) {
  if (i >= argc || a[i].Kind() != VALUE_STRING) return nullptr;
  return a[i].str != nullptr ? a[i].str : "";
}
inline bool FlagAbove(int32_t argc, const ScriptValue* a, int i) { return Argument_GetRealIfGiven(argc, a, i) > 0.5; }
inline bool FlagAtLeast(int32_t argc, const ScriptValue* a, int i) {
  return Argument_GetRealIfGiven(argc, a, i) >= 0.5;
}

// Writes a format-7 bitmap as a PNG; its red and blue change places on the
// way (in the bitmap itself, which callers then drop).
void SaveBitmap(TBitmap* bitmap, const char* name);

// Surface rectangles are read at their asked size (what lies outside the
// surface transparent black), screen rectangles cut to the screen. One wider
// or taller than the largest texture is refused before anything is read: true
// after the report, with the result -1.
bool ReadRectRefused(ScriptValue* result, double w, double h, const char* who);
// The same for the width and height arguments at `at` and `at` + 1 (rounded).
bool SurfaceRectRefused(ScriptValue* result, int32_t argc, const ScriptValue* args, int at, const char* who);
// The same for a screen rectangle (x, y, width, height from `at`), as cut to the screen.
bool ScreenRectRefused(ScriptValue* result, int32_t argc, const ScriptValue* args, int at, const char* who);

// Caches the renderer does not have: 0.
BUILTIN(F_ZeroResult);

}  // namespace ResourceBuiltin

// One per family, each adding its built-ins in the area's fixed order.
void ResourceSprite_RegisterBuiltins();
void ResourceBackground_RegisterBuiltins();
void ResourceSound_RegisterBuiltins();
void ResourceFont_RegisterBuiltins();
void ResourceScript_RegisterBuiltins();
void ResourcePath_RegisterBuiltins();
void ResourceTimeLine_RegisterBuiltins();
void ResourceObject_RegisterBuiltins();
void ResourceRoom_RegisterBuiltins();
