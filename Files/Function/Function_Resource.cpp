#include "Files/Function/Function_Resource.h"

#include <cmath>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"

namespace {

#define BUILTIN(name) void name(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)
#define UNUSED_ARGS (void)result, (void)self, (void)other, (void)argc, (void)args

// Arguments the table's count does not guarantee read as 0, so a call with
// too few never reads past the argument array.
double Real(int32_t argc, const ScriptValue* a, int i) { return i < argc ? Argument_GetReal(a, i) : 0.0; }
float F(int32_t argc, const ScriptValue* a, int i) { return float(Real(argc, a, i)); }
int32_t Round(int32_t argc, const ScriptValue* a, int i) {
  double r = std::nearbyint(Real(argc, a, i));
  return r >= -2147483648.0 && r <= 2147483647.0 ? int32_t(r) : INT32_MIN;
}
CPath* PathArg(int32_t argc, const ScriptValue* a, int i = 0) { return Path_Get(Round(argc, a, i)); }

// --- Path queries: -1 when the path is missing

BUILTIN(F_PathExists) { UNUSED_ARGS; Value_SetReal(result, Path_Exists(Round(argc, args, 0)) ? 1 : 0); }
BUILTIN(F_PathGetName) { UNUSED_ARGS; Value_SetString(result, Path_GetName(Round(argc, args, 0))); }

template <typename Fn>
void Query(ScriptValue* result, int32_t argc, const ScriptValue* args, Fn fn) {
  CPath* p = PathArg(argc, args);
  Value_SetReal(result, p != nullptr ? fn(p) : -1.0);
}
BUILTIN(F_PathGetLength) { UNUSED_ARGS; Query(result, argc, args, [](CPath* p) { return double(p->GetLength()); }); }
BUILTIN(F_PathGetKind) { UNUSED_ARGS; Query(result, argc, args, [](CPath* p) { return double(p->GetKind()); }); }
BUILTIN(F_PathGetClosed) { UNUSED_ARGS; Query(result, argc, args, [](CPath* p) { return p->GetClosed() ? 1.0 : 0.0; }); }
BUILTIN(F_PathGetPrecision) { UNUSED_ARGS; Query(result, argc, args, [](CPath* p) { return double(p->GetPrecision()); }); }
BUILTIN(F_PathGetNumber) { UNUSED_ARGS; Query(result, argc, args, [](CPath* p) { return double(p->GetCount()); }); }
BUILTIN(F_PathGetPointX) {
  UNUSED_ARGS;
  int32_t n = Round(argc, args, 1);
  Query(result, argc, args, [n](CPath* p) { return double(p->GetPoint(n)->x); });
}
BUILTIN(F_PathGetPointY) {
  UNUSED_ARGS;
  int32_t n = Round(argc, args, 1);
  Query(result, argc, args, [n](CPath* p) { return double(p->GetPoint(n)->y); });
}
BUILTIN(F_PathGetPointSpeed) {
  UNUSED_ARGS;
  int32_t n = Round(argc, args, 1);
  Query(result, argc, args, [n](CPath* p) { return double(p->GetPoint(n)->speed); });
}
BUILTIN(F_PathGetX) {
  UNUSED_ARGS;
  float t = F(argc, args, 1);
  Query(result, argc, args, [t](CPath* p) { return double(p->GetX(t)); });
}
BUILTIN(F_PathGetY) {
  UNUSED_ARGS;
  float t = F(argc, args, 1);
  Query(result, argc, args, [t](CPath* p) { return double(p->GetY(t)); });
}
BUILTIN(F_PathGetSpeed) {
  UNUSED_ARGS;
  float t = F(argc, args, 1);
  Query(result, argc, args, [t](CPath* p) { return double(p->GetSpeed(t)); });
}

// --- Path operations: nothing happens for a missing path unless a message says so

#define PATH_OP(name, call)           \
  BUILTIN(name) {                     \
    UNUSED_ARGS;                      \
    CPath* p = PathArg(argc, args);   \
    if (p != nullptr) call;           \
  }
PATH_OP(F_PathSetKind, p->SetKind(Round(argc, args, 1)))
PATH_OP(F_PathSetClosed, p->SetClosed(Real(argc, args, 1) >= 0.5))
PATH_OP(F_PathSetPrecision, p->SetPrecision(Round(argc, args, 1)))
PATH_OP(F_PathAddPoint, p->AddPoint(F(argc, args, 1), F(argc, args, 2), F(argc, args, 3)))
PATH_OP(F_PathInsertPoint, p->InsertPoint(Round(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4)))
PATH_OP(F_PathChangePoint, p->ChangePoint(Round(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4)))
PATH_OP(F_PathDeletePoint, p->DeletePoint(Round(argc, args, 1)))
PATH_OP(F_PathClearPoints, p->Clear())
PATH_OP(F_PathReverse, p->Reverse())
PATH_OP(F_PathMirror, p->Mirror())
PATH_OP(F_PathFlip, p->Flip())
PATH_OP(F_PathRotate, p->Rotate(F(argc, args, 1)))
PATH_OP(F_PathRescale, p->Rescale(F(argc, args, 1), F(argc, args, 2)))
PATH_OP(F_PathShift, p->Shift(F(argc, args, 1), F(argc, args, 2)))
#undef PATH_OP

BUILTIN(F_PathAdd) { UNUSED_ARGS; Value_SetReal(result, Path_Add()); }
BUILTIN(F_PathDuplicate) {
  UNUSED_ARGS;
  Value_SetReal(result, 0);
  int32_t n = Round(argc, args, 0);
  if (!Path_Exists(n)) {
    Error_Report("Trying to duplicate non-existing path.", false);
    return;
  }
  Value_SetReal(result, Path_Duplicate(n));
}
BUILTIN(F_PathAssign) {
  UNUSED_ARGS;
  if (!Path_Assign(Round(argc, args, 0), Round(argc, args, 1))) Error_Report("Error assigning a path.", false);
}
BUILTIN(F_PathAppend) {
  UNUSED_ARGS;
  CPath* p = PathArg(argc, args, 0);
  if (p == nullptr) {
    Error_Report("Appending to non-existing path.", false);
    return;
  }
  CPath* source = PathArg(argc, args, 1);
  if (source == nullptr) {
    Error_Report("Appending a non-existing path.", false);
    return;
  }
  p->Append(source);
}
BUILTIN(F_PathDelete) {
  UNUSED_ARGS;
  Value_SetReal(result, 0);
  int32_t n = Round(argc, args, 0);
  if (!Path_Exists(n)) {
    Error_Report("Trying to delete non-existing path.", false);
    return;
  }
  Value_SetReal(result, Path_Delete(n) ? 1 : 0);
}

struct Entry {
  const char* name;
  BuiltinRoutine routine;
  int32_t argCount;
};

// The whole area in its fixed order, so every id stays where it belongs; the
// families whose resources are not built yet keep their names without a routine.
const Entry kResourceFunctions[] = {
    {"sprite_name", nullptr, 1},
    {"sprite_exists", nullptr, 1},
    {"sprite_get_name", nullptr, 1},
    {"sprite_get_number", nullptr, 1},
    {"sprite_get_width", nullptr, 1},
    {"sprite_get_height", nullptr, 1},
    {"sprite_get_transparent", nullptr, 1},
    {"sprite_get_smooth", nullptr, 1},
    {"sprite_get_preload", nullptr, 1},
    {"sprite_get_xoffset", nullptr, 1},
    {"sprite_get_yoffset", nullptr, 1},
    {"sprite_get_bbox_mode", nullptr, 1},
    {"sprite_get_bbox_left", nullptr, 1},
    {"sprite_get_bbox_right", nullptr, 1},
    {"sprite_get_bbox_top", nullptr, 1},
    {"sprite_get_bbox_bottom", nullptr, 1},
    {"sprite_get_precise", nullptr, 1},
    {"sprite_collision_mask", nullptr, 9},
    {"sprite_set_cache_size", nullptr, 2},
    {"sprite_set_cache_size_ext", nullptr, 3},
    {"font_set_cache_size", nullptr, 2},
    {"sprite_get_tpe", nullptr, 2},
    {"sprite_set_offset", nullptr, 3},
    {"sprite_set_bbox_mode", nullptr, 2},
    {"sprite_set_bbox", nullptr, 5},
    {"sprite_set_precise", nullptr, 2},
    {"sprite_set_alpha_from_sprite", nullptr, 2},
    {"sprite_add", nullptr, 6},
    {"sprite_create_from_screen", nullptr, 8},
    {"sprite_add_from_screen", nullptr, 7},
    {"sprite_create_from_surface", nullptr, 9},
    {"sprite_add_from_surface", nullptr, 8},
    {"sprite_replace", nullptr, 7},
    {"sprite_add_sprite", nullptr, 1},
    {"sprite_replace_sprite", nullptr, 2},
    {"sprite_save_strip", nullptr, 2},
    {"sprite_delete", nullptr, 1},
    {"sprite_duplicate", nullptr, 1},
    {"sprite_assign", nullptr, 2},
    {"sprite_merge", nullptr, 2},
    {"sprite_save", nullptr, 3},
    {"background_name", nullptr, 1},
    {"background_exists", nullptr, 1},
    {"background_get_name", nullptr, 1},
    {"background_get_width", nullptr, 1},
    {"background_get_height", nullptr, 1},
    {"background_get_transparent", nullptr, 1},
    {"background_get_smooth", nullptr, 1},
    {"background_get_preload", nullptr, 1},
    {"background_set_alpha_from_background", nullptr, 2},
    {"background_create_color", nullptr, 3},
    {"background_create_colour", nullptr, 3},
    {"background_replace", nullptr, 4},
    {"background_create_from_screen", nullptr, 6},
    {"background_create_from_surface", nullptr, 7},
    {"background_create_gradient", nullptr, 5},
    {"background_add", nullptr, 3},
    {"background_add_background", nullptr, 1},
    {"background_replace_background", nullptr, 2},
    {"background_delete", nullptr, 1},
    {"background_duplicate", nullptr, 1},
    {"background_assign", nullptr, 2},
    {"background_save", nullptr, 2},
    {"sound_name", nullptr, 1},
    {"sound_exists", nullptr, 1},
    {"sound_get_name", nullptr, 1},
    {"sound_get_kind", nullptr, 1},
    {"sound_get_preload", nullptr, 1},
    {"sound_discard", nullptr, 1},
    {"sound_restore", nullptr, 1},
    {"sound_add", nullptr, 3},
    {"sound_replace", nullptr, 4},
    {"sound_delete", nullptr, 1},
    {"font_name", nullptr, 1},
    {"font_exists", nullptr, 1},
    {"font_get_name", nullptr, 1},
    {"font_get_fontname", nullptr, 1},
    {"font_get_size", nullptr, 1},
    {"font_get_bold", nullptr, 1},
    {"font_get_italic", nullptr, 1},
    {"font_get_first", nullptr, 1},
    {"font_get_last", nullptr, 1},
    {"font_add", nullptr, 6},
    {"font_replace", nullptr, 7},
    {"font_add_sprite", nullptr, 4},
    {"font_add_sprite_ext", nullptr, 4},
    {"font_replace_sprite", nullptr, 5},
    {"font_replace_sprite_ext", nullptr, 5},
    {"font_delete", nullptr, 1},
    {"script_name", nullptr, 1},
    {"script_exists", nullptr, 1},
    {"script_get_name", nullptr, 1},
    {"script_get_text", nullptr, 1},
    {"script_execute", nullptr, -1},
    {"path_name", F_PathGetName, 1},
    {"path_exists", F_PathExists, 1},
    {"path_get_name", F_PathGetName, 1},
    {"path_get_length", F_PathGetLength, 1},
    {"path_get_kind", F_PathGetKind, 1},
    {"path_get_closed", F_PathGetClosed, 1},
    {"path_get_precision", F_PathGetPrecision, 1},
    {"path_get_number", F_PathGetNumber, 1},
    {"path_get_point_x", F_PathGetPointX, 2},
    {"path_get_point_y", F_PathGetPointY, 2},
    {"path_get_point_speed", F_PathGetPointSpeed, 2},
    {"path_get_x", F_PathGetX, 2},
    {"path_get_y", F_PathGetY, 2},
    {"path_get_speed", F_PathGetSpeed, 2},
    {"path_set_kind", F_PathSetKind, 2},
    {"path_set_closed", F_PathSetClosed, 2},
    {"path_set_precision", F_PathSetPrecision, 2},
    {"path_add", F_PathAdd, 0},
    {"path_duplicate", F_PathDuplicate, 1},
    {"path_assign", F_PathAssign, 2},
    {"path_append", F_PathAppend, 2},
    {"path_delete", F_PathDelete, 1},
    {"path_add_point", F_PathAddPoint, 4},
    {"path_insert_point", F_PathInsertPoint, 5},
    {"path_change_point", F_PathChangePoint, 5},
    {"path_delete_point", F_PathDeletePoint, 2},
    {"path_clear_points", F_PathClearPoints, 1},
    {"path_reverse", F_PathReverse, 1},
    {"path_mirror", F_PathMirror, 1},
    {"path_flip", F_PathFlip, 1},
    {"path_rotate", F_PathRotate, 2},
    {"path_rescale", F_PathRescale, 3},
    {"path_shift", F_PathShift, 3},
    {"timeline_name", nullptr, 1},
    {"timeline_exists", nullptr, 1},
    {"timeline_get_name", nullptr, 1},
    {"timeline_add", nullptr, 0},
    {"timeline_delete", nullptr, 1},
    {"timeline_moment_clear", nullptr, 2},
    {"timeline_clear", nullptr, 1},
    {"timeline_moment_add", nullptr, 3},
    {"timeline_moment_add_script", nullptr, 3},
    {"timeline_size", nullptr, 1},
    {"timeline_max_moment", nullptr, 1},
    {"object_name", nullptr, 1},
    {"object_exists", nullptr, 1},
    {"object_get_name", nullptr, 1},
    {"object_get_sprite", nullptr, 1},
    {"object_get_solid", nullptr, 1},
    {"object_get_visible", nullptr, 1},
    {"object_get_depth", nullptr, 1},
    {"object_get_persistent", nullptr, 1},
    {"object_get_mask", nullptr, 1},
    {"object_get_parent", nullptr, 1},
    {"object_get_physics", nullptr, 1},
    {"object_is_ancestor", nullptr, 2},
    {"object_set_sprite", nullptr, 2},
    {"object_set_solid", nullptr, 2},
    {"object_set_visible", nullptr, 2},
    {"object_set_depth", nullptr, 2},
    {"object_set_persistent", nullptr, 2},
    {"object_set_mask", nullptr, 2},
    {"object_set_parent", nullptr, 2},
    {"object_add", nullptr, 0},
    {"object_delete", nullptr, 1},
    {"object_event_clear", nullptr, 3},
    {"object_event_add", nullptr, 4},
    {"room_name", nullptr, 1},
    {"room_exists", nullptr, 1},
    {"room_get_name", nullptr, 1},
    {"room_set_width", nullptr, 2},
    {"room_set_height", nullptr, 2},
    {"room_set_caption", nullptr, 2},
    {"room_set_persistent", nullptr, 2},
    {"room_set_code", nullptr, 2},
    {"room_set_background_color", nullptr, 3},
    {"room_set_background_colour", nullptr, 3},
    {"room_set_background", nullptr, 12},
    {"room_set_view", nullptr, 16},
    {"room_set_view_enabled", nullptr, 2},
    {"room_add", nullptr, 0},
    {"room_duplicate", nullptr, 1},
    {"room_assign", nullptr, 2},
    {"room_instance_add", nullptr, 4},
    {"room_instance_clear", nullptr, 1},
    {"room_tile_add", nullptr, 9},
    {"room_tile_add_ext", nullptr, 12},
    {"room_tile_clear", nullptr, 1},
    {"asset_get_index", nullptr, 1},
    {"asset_get_type", nullptr, 1},
};

}  // namespace

void InitResourceFunctions() {
  for (const Entry& e : kResourceFunctions) Function_Add(e.name, e.routine, e.argCount);
}
